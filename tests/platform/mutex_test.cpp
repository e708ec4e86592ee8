/*
 * Eight threads raise two plain counters under one mutex and look for a moment when the two
 * differ.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "orvane/framework/mutex.h"

TEST(Mutex, guards_make_updates_of_many_threads_whole)
{
	Orvane::Mutex mutex;
	/* two fields that must always change together */
	long a = 0, b = 0;
	bool torn = false;
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++)
		threads.emplace_back([&] {
			for (int i = 0; i < 20000; i++) {
				Orvane::Mutex::Guard guard(mutex);
				if (a != b)
					torn = true;
				a++;
				// Invites a switch while a is one ahead of b, which a lock that fails to exclude
				// would expose.
				std::this_thread::yield();
				b++;
			}
		});
	for (auto &thread : threads)
		thread.join();
	EXPECT_FALSE(torn);
	EXPECT_EQ(a, 8 * 20000);
	EXPECT_EQ(b, a);
}
