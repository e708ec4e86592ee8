/* The host platform's own descriptors sit above the floor, away from the
 * low numbers that clients hand around (the exported buffer's 44 among
 * them), and fall back to the host's number where the limit refuses. */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "host/base/descriptor_floor.h"
#include "host/vfs/gpu_node.h"
#include "host/base/settings.h"
#include "host/vfs/vfs_root.h"
#include "vfs_scratch.h"

using Orvane::Host::above_descriptor_floor;
using Orvane::Host::descriptor_floor;

namespace
{

bool is_open(int fd)
{
	return ::fcntl(fd, F_GETFD) != -1;
}

/* The descriptor limit lowered below the floor while it lives. */
struct Low_limit {
	rlimit saved{};

	Low_limit()
	{
		::getrlimit(RLIMIT_NOFILE, &saved);
		rlimit low = saved;
		low.rlim_cur = descriptor_floor / 2;
		::setrlimit(RLIMIT_NOFILE, &low);
	}
	~Low_limit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
};

} // namespace

TEST(Descriptor_floor, a_low_descriptor_moves_above_the_floor_and_its_number_is_freed)
{
	int const low = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
	ASSERT_GE(low, 0);
	ASSERT_LT(low, descriptor_floor);
	errno = EDOM;
	int const high = above_descriptor_floor(low);
	EXPECT_EQ(errno, EDOM);
	EXPECT_GE(high, descriptor_floor);
	EXPECT_FALSE(is_open(low));
	EXPECT_TRUE(::fcntl(high, F_GETFD) & FD_CLOEXEC);
	::close(high);
}

TEST(Descriptor_floor, a_refused_move_keeps_the_descriptor_and_a_failure_passes)
{
	int const low = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
	ASSERT_GE(low, 0);
	{
		Low_limit limit;
		EXPECT_EQ(above_descriptor_floor(low), low);
		EXPECT_TRUE(is_open(low));
	}
	EXPECT_EQ(above_descriptor_floor(-1), -1);
	::close(low);
}

TEST(Descriptor_floor, gpu_nodes_and_the_kept_vfs_root_sit_above_it)
{
	Vfs_test::Scratch scratch;
	scratch.make_dir("root", 0700);
	Orvane::Host::Settings::set_vfs_root(scratch.at("root"));

	int const node = Orvane::Host::gpu_node_open();
	ASSERT_GE(node, 0);
	EXPECT_GE(node, descriptor_floor);
	Orvane::Host::gpu_node_close(node);

	Orvane::Host::Vfs::Root_ref const root = Orvane::Host::Vfs::root();
	ASSERT_TRUE(root);
	EXPECT_GE(root->fd(), descriptor_floor);
	Orvane::Host::Settings::reset();
}
