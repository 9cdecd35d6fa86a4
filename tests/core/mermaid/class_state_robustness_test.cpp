// Hostile class and state texts on a worker-sized stack, under a memory
// limit in the plain build: each gives a result, with a clear error or none.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "class_state_hostile_inputs.h"
#include "diagram_support.h"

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

void expectResults(const std::vector<HostileInput> &inputs, int type) {
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const HostileInput &input : inputs) {
        Summary s = summarize(input.text);
        EXPECT_EQ(s.type, type) << input.name;
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << input.name;
          EXPECT_GE(s.line, 1u) << input.name;
          EXPECT_GE(s.column, 1u) << input.name;
        }
      }
    });
  });
}

TEST(ClassStateRobustness, HostileClassDiagramsGiveAResultOrAClearError) { expectResults(classHostileInputs(), 3); }

TEST(ClassStateRobustness, HostileStateDiagramsGiveAResultOrAClearError) { expectResults(stateHostileInputs(), 4); }

// What fan-out and long paths would emit ends at the builder's budget.
TEST(ClassStateRobustness, LongNamespacePathsStopAtTheBudget) {
  std::string path = "classDiagram\nnamespace a";
  while (path.size() < 1000000) path += ".a";
  const Summary s = summarize(path + " {\n}\n");
  EXPECT_EQ(s.where(), "2:1 the diagram is too large");
}

}  // namespace
}  // namespace lumard::mermaid::testing
