/*
 * A check run in a child of fork, with a time limit: the child's exit
 * status, or a test failure when it ends by a signal or does not end in
 * time (it is killed then).
 *
 *   EXPECT_EQ(Zil::Test::in_child([&] { return request(...) == 0; }), 0);
 */
#ifndef ZIL_TEST_CHILD_PROCESS_H
#define ZIL_TEST_CHILD_PROCESS_H

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

/* A child of a multi-threaded process that starts a thread (the child's
 * engine) is not supported by ThreadSanitizer, which ends such a child. */
#if defined(__SANITIZE_THREAD__)
#define ZIL_CHILD_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZIL_CHILD_UNDER_TSAN 1
#endif
#endif

namespace Zil::Test
{

/* The exit status of the child, waited for within the limit; -1 (and a
 * test failure) when it does not end by itself in time (it is killed
 * then) or ends by a signal. */
inline int child_status(pid_t pid, std::chrono::milliseconds limit)
{
	auto const until = std::chrono::steady_clock::now() + limit;
	int status = 0;
	while (::waitpid(pid, &status, WNOHANG) != pid) {
		if (std::chrono::steady_clock::now() > until) {
			::kill(pid, SIGKILL);
			::waitpid(pid, &status, 0);
			ADD_FAILURE() << "the child did not end within the time limit";
			return -1;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	ADD_FAILURE() << "the child ended by signal " << WTERMSIG(status);
	return -1;
}

/* 0 when check() held in the child, 1 when it did not, -1 (and a test
 * failure) when the child did not end by itself in time. */
template <typename FN>
int in_child(FN check, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
	std::fflush(nullptr);
	pid_t const pid = ::fork();
	if (pid == 0) {
		bool const held = check();
		std::fflush(nullptr);
		std::_Exit(held ? 0 : 1);
	}
	EXPECT_GT(pid, 0) << "fork, errno " << errno;
	if (pid <= 0)
		return -1;
	return child_status(pid, limit);
}

} // namespace Zil::Test

#endif
