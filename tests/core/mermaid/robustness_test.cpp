// Hostile diagram texts on a worker-sized stack, under a memory limit in
// the plain build: each gives a result, with a clear error or none.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "diagram_support.h"
#include "hostile_inputs.h"

namespace lumard::mermaid::testing {
namespace {

#ifdef LUMARD_SANITIZED
constexpr size_t kWorkerStack = 8 * 512 * 1024;  // red zones widen every frame
#else
constexpr size_t kWorkerStack = 512 * 1024;
#endif

void onSmallStack(const std::function<void()> &f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kWorkerStack);
  pthread_t thread;
  auto body = [](void *p) -> void * {
    (*static_cast<const std::function<void()> *>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()> *>(&f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Runs f in a child process whose address space is capped (the sanitizers
// reserve terabytes of shadow memory, so their build runs it uncapped).
void underMemoryLimit(const std::function<void()> &f) {
#ifdef LUMARD_SANITIZED
  f();
#else
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{size_t(1) << 30, size_t(1) << 30};
    setrlimit(RLIMIT_AS, &limit);
    f();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(DiagramRobustness, HostileFrontEndInputsGiveAResultOrAClearError) {
  const auto inputs = frontEndHostileInputs();
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const HostileInput &input : inputs) {
        Summary s = summarize(input.text);
        EXPECT_GE(s.type, 0) << input.name;
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << input.name;
          EXPECT_GE(s.line, 1u) << input.name;
          EXPECT_GE(s.column, 1u) << input.name;
        }
      }
    });
  });
}

TEST(DiagramRobustness, HostileFlowchartsGiveAResultOrAClearError) {
  const auto inputs = flowchartHostileInputs();
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const HostileInput &input : inputs) {
        Summary s = summarize(input.text);
        EXPECT_GE(s.type, 1) << input.name;
        EXPECT_LE(s.elements, 1048576u) << input.name;
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << input.name;
        }
      }
    });
  });
}

TEST(DiagramRobustness, HostileSequencesGiveAResultOrAClearError) {
  const auto inputs = sequenceHostileInputs();
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const HostileInput &input : inputs) {
        Summary s = summarize(input.text);
        EXPECT_EQ(s.type, 2) << input.name;
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << input.name;
        }
      }
    });
  });
}

TEST(DiagramRobustness, DeepDirectivesKeepTheirOuterEntries) {
  std::string text = "%%{init: {\"theme\": \"dark\", \"x\": ";
  for (int i = 0; i < 200000; ++i) text += "{\"a\":";
  onSmallStack([&] {
    Parsed p = parse(text + "\npie");
    EXPECT_EQ(p.config(), std::vector<std::string>{"config.theme=dark"});
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
