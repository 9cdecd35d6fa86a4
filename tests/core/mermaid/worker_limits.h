// Running a check as a layout worker would: on a 512 KiB stack, and in a
// child process whose address space is capped.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "support/Sanitized.h"

namespace lumard::mermaid::testing {

// Red zones widen every frame under the sanitizers.
inline size_t workerStack() { return test::sanitized() ? 8 * 512 * 1024 : 512 * 1024; }

inline void onSmallStack(const std::function<void()> &f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, workerStack());
  pthread_t thread;
  auto body = [](void *p) -> void * {
    (*static_cast<const std::function<void()> *>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()> *>(&f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Runs f in a child process whose address space is capped at 1 GiB (the
// sanitizers reserve terabytes of shadow memory, so their build runs it
// uncapped).
inline void underMemoryLimit(const std::function<void()> &f) {
  if (test::sanitized()) return f();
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
}

}  // namespace lumard::mermaid::testing
