/* The host platform's own descriptors sit above the floor, away from the
 * low numbers that clients hand around (the exported buffer's 44 among
 * them), and fall back to the host's number where the limit refuses. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "host/base/descriptor_floor.h"
#include "host/vfs/gpu_node.h"
#include "host/base/settings.h"
#include "host/vfs/vfs_root.h"
#include "orvane/libc.h"
#include "vfs_scratch.h"

using Orvane::Host::above_descriptor_floor;
using Orvane::Host::descriptor_floor;

namespace
{

bool is_open(int fd)
{
	// Reading the descriptor flags has no side effect and fails when the number is not open.
	return ::fcntl(fd, F_GETFD) != -1;
}

/* The descriptor limit lowered below the floor while it lives. */
struct Low_limit {
	rlimit saved{};

	Low_limit()
	{
		::getrlimit(RLIMIT_NOFILE, &saved);
		// Only the soft limit drops. The hard limit stays, so the destructor may raise the soft
		// one again without privileges. Descriptors already open above the new limit remain
		// usable.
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
	// An arbitrary value that must survive: a successful move leaves the caller's errno alone.
	errno = EDOM;
	int const high = above_descriptor_floor(low);
	EXPECT_EQ(errno, EDOM);
	EXPECT_GE(high, descriptor_floor);
	EXPECT_FALSE(is_open(low));
	// The duplicate must keep close-on-exec, or it would leak into programs started later.
	EXPECT_TRUE(::fcntl(high, F_GETFD) & FD_CLOEXEC);
	::close(high);
}

TEST(Descriptor_floor, a_refused_move_keeps_the_descriptor_and_a_failure_passes)
{
	int const low = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
	ASSERT_GE(low, 0);
	{
		Low_limit limit;
		// With the limit at half the floor, no number above the floor can be handed out, so the
		// old descriptor comes back still open.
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
	// The root must be set before Vfs::root() is asked for it, and the reset at the end keeps the
	// scratch directory out of later tests.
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

namespace
{

/* Every free number below 'below' taken by /dev/null, but 'left' ones;
 * given back when the object goes. */
struct Filled {
	// Holds only numbers this object opened itself, so the destructor closes nobody else's
	// descriptors.
	std::vector<int> fillers;

	Filled(int below, std::vector<int> const &left)
	{
		int const null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
		// Numbers already open are skipped, because dup2() would silently replace them.
		for (int n = 0; n < below; n++)
			if (n != null && !is_open(n) &&
			    std::find(left.begin(), left.end(), n) == left.end() &&
			    ::dup2(null, n) == n)
				fillers.push_back(n);
		// The source descriptor took the lowest free number, which may be one that has to stay
		// free. It is kept as a filler only if it lies below the bound and is not in 'left'.
		if (std::find(left.begin(), left.end(), null) == left.end() && null < below)
			fillers.push_back(null);
		else
			::close(null);
	}
	~Filled()
	{
		for (int n : fillers)
			::close(n);
	}
};

constexpr int shared = Orvane::Host::shared_descriptor;

} // namespace

TEST(Descriptor_floor, under_a_low_limit_the_shared_number_moves_to_another_free_one)
{
	// The scenario needs the shared number free at the start, as the fillers do not displace an
	// open one.
	ASSERT_FALSE(is_open(shared));
	Low_limit limit; /* 50: nothing at the floor */
	{
		Filled filled(shared, {}); /* 44 is the lowest free number */
		int const fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
		ASSERT_EQ(fd, shared);
		int const moved = above_descriptor_floor(fd);
		EXPECT_GT(moved, shared);
		EXPECT_FALSE(is_open(shared));
		::close(moved);
	}
	{
		/* only 44 and a number below it free: the one below */
		int low = 0;
		// Finds the lowest number still free, since how many are open depends on how the test
		// program was started.
		while (is_open(low))
			low++;
		ASSERT_LT(low, shared);
		Filled filled(descriptor_floor / 2, {low, shared});
		// open() returns the lowest free number, so the two calls get 'low' and then 44. Closing
		// the first leaves 'low' as the only other place to move to.
		int const fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
		ASSERT_EQ(fd, low);
		int const shared_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
		ASSERT_EQ(shared_fd, shared);
		::close(fd);
		int const moved = above_descriptor_floor(shared_fd);
		EXPECT_EQ(moved, low);
		EXPECT_FALSE(is_open(shared));
		::close(moved);
	}
}

TEST(Descriptor_floor, the_shared_number_with_no_other_free_is_closed_with_EMFILE)
{
	Low_limit limit;
	// Each number below the limit is taken but 44, so there is nowhere to move.
	Filled filled(descriptor_floor / 2, {shared});
	int const fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
	ASSERT_EQ(fd, shared);
	errno = 0;
	EXPECT_EQ(above_descriptor_floor(fd), -1);
	EXPECT_EQ(errno, EMFILE);
	EXPECT_FALSE(is_open(shared)) << "not left on the shared number";
}

TEST(Descriptor_floor, a_gpu_node_under_a_low_limit_is_never_on_the_shared_number)
{
	Low_limit limit;
	// With all lower numbers taken, 44 is the first one the node's opening would be given.
	Filled filled(shared, {});
	int const node = Orvane::Host::gpu_node_open();
	ASSERT_GE(node, 0) << std::strerror(errno);
	EXPECT_NE(node, shared);
	EXPECT_FALSE(is_open(shared)) << "the pipe's other end is not on it either";
	Orvane::Host::gpu_node_close(node);
}

TEST(Descriptor_floor, a_client_directory_on_the_kept_root_number_is_never_walked_from_nor_closed)
{
	Vfs_test::Scratch scratch;
	scratch.make_dir("root", 0700);
	scratch.make_dir("client", 0700);
	scratch.make_file("client/secret", "client's");
	Orvane::Host::Settings::set_vfs_root(scratch.at("root"));
	int number = -1;
	{
		// The reference ends with the block; only the number is kept for the steps below.
		Orvane::Host::Vfs::Root_ref const root = Orvane::Host::Vfs::root();
		ASSERT_TRUE(root);
		number = root->fd();
	}
	ASSERT_GE(number, 0);
	int const client = ::open(scratch.at("client").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	ASSERT_GE(client, 0);
	// dup2() closes what the number held and puts the client's directory there in one step, as a
	// client that reuses the number would.
	ASSERT_EQ(::dup2(client, number), number);
	::close(client);

	struct stat st = {};
	errno = 0;
	// The file exists only in the client's directory, so ENOENT shows that the lookup did not
	// start from the replaced number.
	EXPECT_EQ(orvane_libc_stat("/secret", &st), -1) << "the client's directory served as root";
	EXPECT_EQ(errno, ENOENT);
	int const made = orvane_libc_open("/made", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	ASSERT_GE(made, 0) << std::strerror(errno);
	::close(made);
	EXPECT_EQ(::access(scratch.at("root/made").c_str(), F_OK), 0);
	EXPECT_NE(::access(scratch.at("client/made").c_str(), F_OK), 0);

	Orvane::Host::Settings::reset(); /* the kept root goes */
	// The root is asked for once more, so that the check below covers this call as well as the
	// reset.
	Orvane::Host::Vfs::root();
	struct stat client_st = {}, number_st = {};
	ASSERT_EQ(::stat(scratch.at("client").c_str(), &client_st), 0);
	ASSERT_EQ(::fstat(number, &number_st), 0) << "the client's number was closed";
	// Being open is not enough, as the number could have been closed and reused; the inode shows
	// it is still the client's directory.
	EXPECT_EQ(number_st.st_ino, client_st.st_ino);
	::close(number);
}
