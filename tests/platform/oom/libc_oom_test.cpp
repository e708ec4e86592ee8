/*
 * Sweeps libc facade calls with failing allocations and checks that a failure shows as the call's
 * own error result and leaves nothing behind. Each test describes its calls as Call values and
 * hands them to sweep(), which turns them into options and a callback for sweep_faults. The
 * fixture first builds a scratch directory tree, makes it the VFS root and creates a device node
 * in it, so the calls have paths to work on. The descriptor count taken after each preparation is
 * the baseline for the leak check.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/failing_new/failing_new.h"
#include "host/base/settings.h"
#include "host/testing/test_libc.h"
#include "orvane/libc.h"
#include "platform/vfs_scratch.h"

namespace Settings = Orvane::Host::Settings;
namespace Test_libc = Orvane::Host::Test_libc;

namespace
{

// Counts directory entries, so the dot entries and the descriptor of the listing itself are
// included. That surplus is the same each time, and callers compare two counts instead of using
// one as a number of descriptors.
int open_descriptors()
{
	int count = 0;
	DIR *d = ::opendir("/proc/self/fd");
	while (d && ::readdir(d))
		count++;
	if (d)
		::closedir(d);
	return count;
}

/* One facade call, swept over every allocation it makes. */
struct Call {
	char const *what;
	std::function<void()> prepare; /* before each attempt, not failing */
	std::function<long()> call;    /* its result; -1 (or 0 for null) on failure */
	// Compared with the result of call: -1 for the calls that return a number, 0 where the lambda
	// turns a pointer or a find into a long.
	long failure;
	std::function<bool()> left_nothing; /* after a failed attempt */
	bool absorbs = false;               /* may also run through despite a failed allocation */
};

struct Facade_oom : testing::Test {
	Vfs_test::Scratch scratch;

	// The root is set before the node is made, because /dev/card0 is looked up inside it. The
	// link's target is relative, so it stays within the scratch tree.
	void SetUp() override
	{
		scratch.make_dir("root", 0700);
		scratch.make_dir("root/dev", 0755);
		scratch.make_file("root/dev/file", "text");
		scratch.make_link("root/dev/link", "file");
		Settings::set_vfs_root(scratch.at("root"));
		Settings::set_sysctl("hw.kiv.0.busid=pci:0000:00:02.0");
		Test_libc::set_euid(0);
		ASSERT_EQ(orvane_libc_mknod("/dev/card0", S_IFCHR | 0600,
		                            orvane_libc_makedev(226, 0)),
		          0);
	}

	// The user id and the settings belong to the process, not to the fixture, and would carry over
	// into the next test.
	void TearDown() override
	{
		Test_libc::reset_ids();
		Settings::reset();
	}

	/* Fails each allocation of the call once and from then on; each
	 * failure must be the call's failure with ENOMEM, leaving no
	 * descriptor and nothing the call would have made. */
	void sweep(Call const &c)
	{
		SCOPED_TRACE(c.what);
		Zil::Test::New_seam seam;
		int fds = 0;
		Zil::Test::Fault_sweep options;
		options.may_absorb = c.absorbs;
		/* the plugin, the root and the VFS's tables are made and grown
		 * on use */
		options.steady = false;
		options.prepare = [&] {
			if (c.prepare)
				c.prepare();
			// Counted after the preparation, since that may itself open a descriptor, as the one
			// for readdir does.
			fds = open_descriptors();
		};
		options.left_behind = [&]() -> std::string {
			if (open_descriptors() != fds)
				return "a descriptor";
			if (c.left_nothing && !c.left_nothing())
				return "what the call makes";
			return "";
		};
		// An exception is noted here and counts as a failed attempt, so the sweep can finish
		// before the test reports it.
		bool threw = false;
		unsigned long const n = Zil::Test::sweep_faults(
		        seam,
		        [&] {
			        try {
				        return c.call() != c.failure;
			        } catch (...) {
				        threw = true;
				        return false;
			        }
		        },
		        options);
		EXPECT_FALSE(threw) << c.what << " threw";
		EXPECT_GT(n, 0u) << c.what << " allocates nothing";
	}

	// The path is captured by value because the function runs during the sweep, when the caller's
	// temporary string is gone.
	std::function<bool()> absent(std::string const &rel) const
	{
		return [this, rel] { return !scratch.exists(rel); };
	}

	// Tries both removals, as the path may be a file or a directory. The results are ignored: one
	// of the two does not fit, and before the first attempt nothing may be there.
	std::function<void()> removed(std::string const &rel) const
	{
		return [this, rel] {
			::unlink(scratch.at(rel).c_str());
			::rmdir(scratch.at(rel).c_str());
		};
	}
};

// Gives the descriptor back at once, so a successful attempt leaves none open. The number is still
// returned, because the sweep only compares it with -1.
long closed(int fd)
{
	if (fd >= 0)
		orvane_libc_close(fd);
	return fd;
}

} // namespace

TEST_F(Facade_oom, path_calls_fail_with_enomem_and_leave_nothing)
{
	struct stat st = {};
	char buf[64];
	size_t len = sizeof(buf);
	Call const calls[] = {
	        {"stat", {}, [&] { return long(orvane_libc_stat("/dev/card0", &st)); }, -1, {}},
	        {"lstat", {}, [&] { return long(orvane_libc_lstat("/dev/link", &st)); }, -1, {}},
	        {"access", {}, [] { return long(orvane_libc_access("/dev/file", R_OK)); }, -1, {}},
	        {"readlink",
	         {},
	         [&] { return long(orvane_libc_readlink("/dev/link", buf, sizeof(buf))); },
	         -1,
	         {}},
	        {"chmod", {}, [] { return long(orvane_libc_chmod("/dev/file", 0640)); }, -1, {}},
	        {"chown", {}, [] { return long(orvane_libc_chown("/dev/file", 0, 44)); }, -1, {}},
	        /* close has nothing to allocate in a process without GPU nodes */
	        {"open",
	         {},
	         [] { return closed(orvane_libc_open("/dev/card0", O_RDWR)); },
	         -1,
	         {},
	         true},
	        {"open to create", removed("root/dev/new"),
	         [] { return closed(orvane_libc_open("/dev/new", O_WRONLY | O_CREAT, 0600)); }, -1,
	         absent("root/dev/new"), true},
	        {"mkdir", removed("root/dev/dir"),
	         [] { return long(orvane_libc_mkdir("/dev/dir", 0755)); }, -1,
	         absent("root/dev/dir")},
	        {"rmdir",
	         [this] { ::mkdir(scratch.at("root/dev/gone").c_str(), 0755); },
	         [] { return long(orvane_libc_rmdir("/dev/gone")); },
	         -1,
	         {}},
	        {"mknod", removed("root/dev/card1"),
	         [] {
		         return long(orvane_libc_mknod("/dev/card1", S_IFCHR | 0600,
		                                       orvane_libc_makedev(226, 1)));
	         },
	         -1, absent("root/dev/card1")},
	        {"mknod fifo", removed("root/dev/fifo"),
	         [] { return long(orvane_libc_mknod("/dev/fifo", S_IFIFO | 0600, 0)); }, -1,
	         absent("root/dev/fifo")},
	        {"unlink",
	         [this] { scratch.make_file("root/dev/old", ""); },
	         [] { return long(orvane_libc_unlink("/dev/old")); },
	         -1,
	         {},
	         true}, /* once the file is gone, the call succeeds */
	        {"sysctlbyname",
	         {},
	         [&] {
		         // The call takes the buffer's size from len and stores the length of the value
		         // there, so each attempt needs it set anew.
		         len = sizeof(buf);
		         return long(
		                 orvane_libc_sysctlbyname("hw.kiv.0.busid", buf, &len, nullptr, 0));
	         },
	         -1,
	         {}},
	        {"first use of a root",
	         [this] {
		         // removed() only builds the function; the second pair of parentheses runs it.
		         // Each attempt thus names a root directory that has been taken away before.
		         removed("other")();
		         Settings::set_vfs_root(scratch.at("other"));
	         },
	         [&] { return long(orvane_libc_stat("/", &st)); },
	         -1,
	         {}},
	};
	for (Call const &c : calls) {
		// A preparation may move the root, as that of the last entry does, so each sweep begins
		// from the fixture's own.
		Settings::set_vfs_root(scratch.at("root"));
		sweep(c);
	}
}

TEST_F(Facade_oom, descriptor_calls_fail_with_enomem)
{
	// Opened before the sweep, so it is part of the descriptor baseline.
	int fd = orvane_libc_open("/dev/card0", O_RDONLY);
	ASSERT_GE(fd, 0);
	struct stat st = {};
	sweep({"fstat", {}, [&] { return long(orvane_libc_fstat(fd, &st)); }, -1, {}});
	// st began zeroed, so a character device here shows that fstat filled it in.
	EXPECT_TRUE(S_ISCHR(st.st_mode));
	orvane_libc_close(fd);
}

TEST_F(Facade_oom, directories_fail_with_enomem_and_leak_no_handle)
{
	sweep({"opendir",
	       {},
	       [] {
		       orvane_libc_dir *d = orvane_libc_opendir("/dev");
		       if (d)
			       orvane_libc_closedir(d);
		       // Turns the handle into 1 or 0, so that null matches the failure value 0.
		       return long(d != nullptr);
	       },
	       0,
	       {}});

	// Lives outside the sweep because the preparation opens it and the call reads from it.
	orvane_libc_dir *d = nullptr;
	sweep({"readdir",
	       [&] {
		       // Each attempt gets a fresh handle and so reads from the first entry again; the one
		       // of the attempt before is closed first.
		       if (d)
			       orvane_libc_closedir(d);
		       d = orvane_libc_opendir("/dev");
	       },
	       [&] {
		       /* the node's entry needs the table */
		       while (struct dirent *e = orvane_libc_readdir(d))
			       if (std::strcmp(e->d_name, "card0") == 0)
				       return long(e->d_type == DT_CHR);
		       // Reached when readdir returns null, be it for a failure or because the listing
		       // ended without card0. Both count as a failed call.
		       return 0L;
	       },
	       0,
	       {}});
	// The handle of the last attempt has no later preparation to close it.
	if (d)
		orvane_libc_closedir(d);
}
