/*
 * Runs orvane_libc file calls against a VFS root in a scratch directory, then looks at the real
 * files with plain system calls to see what was touched. Links planted in the root must resolve as
 * if the root were "/", and the file that holds device nodes must stay hidden and intact. The link
 * tests run once for each way of resolving paths. A second group sets roots below directories of
 * various modes and owners and expects them to be accepted or refused at the first mkdir. Root,
 * ids and resolution mode are set outside the fixtures, so TearDown has to put them back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/settings.h"
#include "host/testing/test_libc.h"
#include "host/testing/test_log.h"
#include "host/vfs/vfs_path.h"
#include "orvane/libc.h"
#include "vfs_scratch.h"

namespace Settings = Orvane::Host::Settings;
namespace Test_libc = Orvane::Host::Test_libc;
namespace Test_log = Orvane::Host::Test_log;

namespace
{

constexpr uid_t other_user = 12345;

// Takes the result of a call made in the argument itself, so that errno is read before another
// call can change it. On success it gives 0 and ignores a stale errno.
int error_of(int result)
{
	return result >= 0 ? 0 : errno;
}

// A failed open comes back as text such as "errno 2", so a comparison with the expected contents
// fails and shows the cause. At most 63 bytes are read.
std::string read_text(char const *vfs_path)
{
	int fd = orvane_libc_open(vfs_path, O_RDONLY);
	if (fd < 0)
		return "errno " + std::to_string(errno);
	char buf[64] = {};
	ssize_t const n = orvane_libc_read(fd, buf, sizeof(buf) - 1);
	orvane_libc_close(fd);
	return n < 0 ? "read failed" : std::string(buf, std::size_t(n));
}

/* A VFS root in a scratch directory, beside a file outside it. */
struct Scratch_root : testing::Test {
	Vfs_test::Scratch scratch;

	void SetUp() override
	{
		scratch.make_dir("root", 0700);
		scratch.make_file("outside", "outside", 0600);
		Settings::set_vfs_root(scratch.at("root"));
	}

	void TearDown() override
	{
		// Tests change the ids and the path walk without undoing it themselves; these resets keep
		// that from reaching the next test.
		Test_libc::set_path_walk(false);
		Test_libc::reset_ids();
		Settings::reset();
	}
};

/* Links planted in the root, resolved by openat2 and by the walk. */
struct Vfs_links : Scratch_root, testing::WithParamInterface<bool> {
	void SetUp() override
	{
		// The base makes the root directory, which must exist before anything is planted in it.
		Scratch_root::SetUp();
		Test_libc::set_path_walk(GetParam());
		// Shares its name with the file beside the root but holds other text, so a read through
		// "rel" tells which of the two was reached.
		scratch.make_file("root/outside", "inside");
		scratch.make_dir("root/dev", 0755);
		scratch.make_dir("root/dev/kiv", 0755);
		scratch.make_file("root/dev/real", "real");
		// Followed by the host this is the real "/"; confined, it is the VFS root.
		scratch.make_link("root/dev/kiv/up", "/");
		// Holds a full host path. Taken from the VFS root, that path names nothing, hence the
		// ENOENT expected of it.
		scratch.make_link("root/abs", scratch.at("outside"));
		scratch.make_link("root/rel", "../outside");
		scratch.make_link("root/dirlink", scratch.dir);
		scratch.make_link("root/dev/kiv/card0", "/dev/real");
		scratch.make_link("root/dev/kiv/card1", "../real");
	}

	// Asks the host directly, not the VFS, so it sees the real file whatever the links do.
	struct stat outside() const
	{
		struct stat st = {};
		EXPECT_EQ(::stat(scratch.at("outside").c_str(), &st), 0);
		return st;
	}
};

INSTANTIATE_TEST_SUITE_P(Resolution, Vfs_links, testing::Values(false, true),
                         [](testing::TestParamInfo<bool> const &info) {
	                         return info.param ? "walk" : "openat2";
                         });

} // namespace

TEST_P(Vfs_links, never_lead_outside_the_root)
{
	// With a scratch directory /tmp/s this is /dev/kiv/up/tmp/s/outside. A link followed on the
	// host would reach the real file; inside the root there is no /tmp/s, so the lookup must fail.
	std::string const via_up = "/dev/kiv/up" + scratch.dir + "/outside";
	struct stat st = {};
	struct Case {
		char const *what;
		// The calls are deferred to the loop, where error_of reads errno right after each one.
		std::function<int()> call;
	} const cases[] = {
	        {"open abs", [] { return orvane_libc_open("/abs", O_RDWR); }},
	        {"open up", [&] { return orvane_libc_open(via_up.c_str(), O_RDONLY); }},
	        {"open dirlink", [] { return orvane_libc_open("/dirlink/outside", O_RDONLY); }},
	        {"create dirlink",
	         [] { return orvane_libc_open("/dirlink/new", O_WRONLY | O_CREAT, 0600); }},
	        {"stat abs", [&] { return orvane_libc_stat("/abs", &st); }},
	        {"stat up", [&] { return orvane_libc_stat(via_up.c_str(), &st); }},
	        {"access dirlink", [] { return orvane_libc_access("/dirlink/outside", F_OK); }},
	        {"chmod dirlink", [] { return orvane_libc_chmod("/dirlink/outside", 0666); }},
	        {"chmod up", [&] { return orvane_libc_chmod(via_up.c_str(), 0666); }},
	        {"chown dirlink", [] { return orvane_libc_chown("/dirlink/outside", 0, 0); }},
	        {"unlink dirlink", [] { return orvane_libc_unlink("/dirlink/outside"); }},
	        {"mkdir dirlink", [] { return orvane_libc_mkdir("/dirlink/made", 0755); }},
	        {"mknod dirlink", [] { return orvane_libc_mknod("/dirlink/node", S_IFREG, 0); }},
	        {"opendir dirlink", [] { return orvane_libc_opendir("/dirlink") ? 0 : -1; }},
	};
	for (Case const &c : cases)
		EXPECT_EQ(error_of(c.call()), ENOENT) << c.what;

	struct stat const after = outside();
	EXPECT_EQ(after.st_mode & 07777, 0600u);
	EXPECT_EQ(after.st_uid, ::geteuid());
	// "dirlink" points to the scratch directory itself, so an escaped creation would show up here,
	// beside the root and not below it.
	EXPECT_FALSE(scratch.exists("new"));
	EXPECT_FALSE(scratch.exists("made"));
	EXPECT_FALSE(scratch.exists("node"));
}

TEST_P(Vfs_links, resolve_inside_the_root)
{
	EXPECT_EQ(read_text("/rel"), "inside"); /* ".." stops at the root */
	// The absolute target /dev/real starts at the VFS root, while the "../real" of card1 starts at
	// the link's own directory, dev/kiv. Both end at root/dev/real.
	EXPECT_EQ(read_text("/dev/kiv/card0"), "real");
	EXPECT_EQ(read_text("/dev/kiv/card1"), "real");
	EXPECT_EQ(read_text("/dev/kiv/up/dev/real"), "real");
	struct stat st = {};
	ASSERT_EQ(orvane_libc_stat("/dev/kiv/card0", &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
	EXPECT_EQ(st.st_size, 4);
	ASSERT_EQ(orvane_libc_lstat("/dev/kiv/card0", &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));

	/* creation through a dangling link lands inside the root */
	scratch.make_link("root/dev/pending", "/dev/made");
	// "pending" points to /dev/made, which does not exist yet; O_CREAT has to make the target, and
	// as root/dev/made.
	int fd = orvane_libc_open("/dev/pending", O_WRONLY | O_CREAT, 0600);
	ASSERT_GE(fd, 0) << std::strerror(errno);
	orvane_libc_close(fd);
	EXPECT_TRUE(scratch.exists("root/dev/made"));
	EXPECT_EQ(error_of(orvane_libc_open("/dev/kiv/card0", O_RDONLY | O_NOFOLLOW)), ELOOP);
}

TEST_P(Vfs_links, chmod_and_chown_change_no_link_target)
{
	// Chmod through a link must fail whether its target lies outside the root or inside it; the
	// modes read below show that neither target changed.
	EXPECT_NE(orvane_libc_chmod("/abs", 0666), 0);
	EXPECT_NE(orvane_libc_chmod("/dev/kiv/card0", 0666), 0);
	struct stat st = {};
	ASSERT_EQ(::stat(scratch.at("root/dev/real").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0600u);
	EXPECT_EQ(outside().st_mode & 07777, 0600u);
	EXPECT_EQ(orvane_libc_chmod("/dev/real", 0640), 0); /* a file as such */
	ASSERT_EQ(::stat(scratch.at("root/dev/real").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0640u);

	// The chmod checks stand above this, so they count without root too.
	if (::geteuid() != 0)
		GTEST_SKIP() << "changing owners needs root";
	EXPECT_EQ(orvane_libc_chown("/abs", other_user, other_user), 0); /* the link itself */
	EXPECT_EQ(outside().st_uid, 0u);
	// lstat is needed here, as stat would follow the link and report the owner of the outside
	// file.
	ASSERT_EQ(::lstat(scratch.at("root/abs").c_str(), &st), 0);
	EXPECT_EQ(st.st_uid, other_user);
}

TEST_P(Vfs_links, lead_nowhere_near_the_node_table)
{
	Test_libc::set_euid(0);
	ASSERT_EQ(orvane_libc_mknod("/card", S_IFCHR | 0600, orvane_libc_makedev(226, 0)), 0);
	// Without the table on disk, the ENOENT answers below would prove only that the name is
	// missing.
	ASSERT_TRUE(scratch.exists("root/.orvane-nodes"));
	scratch.make_link("root/t", ".orvane-nodes");
	scratch.make_link("root/dev/u", "/.orvane-nodes");
	struct stat st = {};
	EXPECT_EQ(error_of(orvane_libc_open("/t", O_RDWR)), ENOENT);
	EXPECT_EQ(error_of(orvane_libc_open("/dev/u", O_RDONLY)), ENOENT);
	EXPECT_EQ(error_of(orvane_libc_open("/dev/kiv/up/.orvane-nodes", O_RDONLY)), ENOENT);
	EXPECT_EQ(error_of(orvane_libc_stat("/t", &st)), ENOENT);
	// With O_CREAT the answer changes from ENOENT to EACCES: the name looks absent, yet it may not
	// be created either.
	EXPECT_EQ(error_of(orvane_libc_open("/t", O_WRONLY | O_CREAT | O_TRUNC, 0600)), EACCES);
	ASSERT_EQ(orvane_libc_stat("/card", &st), 0);
	EXPECT_TRUE(S_ISCHR(st.st_mode)); /* the table holds still */
}

TEST_P(Vfs_links, truncating_open_leaves_the_node_table_whole)
{
	Test_libc::set_euid(0);
	ASSERT_EQ(orvane_libc_mknod("/card", S_IFCHR | 0600, orvane_libc_makedev(226, 0)), 0);
	scratch.make_link("root/t", ".orvane-nodes");
	scratch.make_link("root/dev/u", "/.orvane-nodes");
	for (char const *path : {"/.orvane-nodes", "/t", "/dev/u", "/dev/kiv/up/.orvane-nodes"}) {
		// Truncation happens within open, so an error alone does not prove the table unharmed. The
		// node is looked up after each path, which ties a loss to the path that caused it.
		EXPECT_EQ(error_of(orvane_libc_open(path, O_WRONLY | O_TRUNC)), ENOENT) << path;
		struct stat st = {};
		ASSERT_EQ(orvane_libc_stat("/card", &st), 0) << path;
		EXPECT_TRUE(S_ISCHR(st.st_mode)) << path; /* the table holds still */
	}
}

TEST_P(Vfs_links, truncating_open_empties_a_file)
{
	scratch.make_file("root/dev/full", "contents");
	scratch.make_link("root/dev/kiv/full", "../full");
	int const fd = orvane_libc_open("/dev/kiv/full", O_RDWR | O_TRUNC);
	ASSERT_GE(fd, 0);
	struct stat st = {};
	// The descriptor shows the size at once; the read through the direct path below confirms that
	// the link's target was emptied.
	ASSERT_EQ(::fstat(fd, &st), 0);
	EXPECT_EQ(st.st_size, 0);
	orvane_libc_close(fd);
	EXPECT_EQ(read_text("/dev/full"), "");
}

TEST_F(Scratch_root, node_table_is_absent_whatever_follows_its_name)
{
	// Creating the table's own name gives EACCES, with or without a trailing slash. Below that
	// name the parent seems missing, so creation gives ENOENT like a lookup.
	// "/dev/../.orvane-nodes/" counts as the table's name although this fixture makes no /dev.
	struct Case {
		char const *path;
		int lookup; /* errno of stat and open */
		int create; /* errno of mkdir and mknod */
	} const cases[] = {
	        {"/.orvane-nodes", ENOENT, EACCES},   {"/.orvane-nodes/", ENOENT, EACCES},
	        {".orvane-nodes/", ENOENT, EACCES},   {"/dev/../.orvane-nodes/", ENOENT, EACCES},
	        {"/.orvane-nodes/x", ENOENT, ENOENT}, {"/.orvane-nodes/x/", ENOENT, ENOENT},
	};
	Test_libc::set_euid(0);
	for (Case const &c : cases) {
		struct stat st = {};
		EXPECT_EQ(error_of(orvane_libc_stat(c.path, &st)), c.lookup) << c.path;
		EXPECT_EQ(error_of(orvane_libc_open(c.path, O_RDONLY)), c.lookup) << c.path;
		EXPECT_EQ(orvane_libc_opendir(c.path), nullptr) << c.path;
		EXPECT_EQ(error_of(orvane_libc_mkdir(c.path, 0755)), c.create) << c.path;
		EXPECT_EQ(error_of(orvane_libc_mknod(c.path, S_IFREG | 0600, 0)), c.create)
		        << c.path;
		EXPECT_EQ(error_of(orvane_libc_open(c.path, O_RDWR | O_CREAT, 0600)), c.create)
		        << c.path;
	}
	// The refusals above therefore held before a table existed, and none of the attempts made one.
	EXPECT_FALSE(scratch.exists("root/.orvane-nodes"));
	/* nodes can still be made */
	ASSERT_EQ(orvane_libc_mknod("/card", S_IFCHR | 0600, orvane_libc_makedev(226, 0)), 0);
	struct stat st = {};
	ASSERT_EQ(orvane_libc_stat("/card", &st), 0);
	EXPECT_TRUE(S_ISCHR(st.st_mode));
	EXPECT_EQ(::lstat(scratch.at("root/.orvane-nodes").c_str(), &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
}

namespace
{

/* Roots in a scratch directory that may be made to look like /tmp. */
struct Vfs_root_check : testing::Test {
	Vfs_test::Scratch scratch;
	Test_log::Capture capture;

	void TearDown() override { Settings::reset(); }

	static void need_root()
	{
		if (::geteuid() != 0)
			GTEST_SKIP() << "files of other users need root";
	}

	// An empty name means the scratch directory itself, which exists already and only needs its
	// mode changed. Mode 01777 is world-writable with the sticky bit.
	void like_tmp(std::string const &rel) const
	{
		if (rel.empty())
			ASSERT_EQ(::chmod(scratch.dir.c_str(), 01777), 0);
		else
			scratch.make_dir(rel, 01777);
	}

	void give_away(std::string const &rel) const
	{
		// lchown changes a link itself, which the tests with foreign links depend on.
		ASSERT_EQ(::lchown(scratch.at(rel).c_str(), other_user, other_user), 0);
	}

	/* The root is refused with EACCES and one error line naming the
	 * directory; nothing is made in it. */
	void expect_refused(std::string const &root, std::string const &dir, char const *why)
	{
		Settings::set_vfs_root(scratch.at(root));
		// Drops lines logged earlier, so that the count below covers this mkdir alone.
		capture.take();
		EXPECT_EQ(error_of(orvane_libc_mkdir("/dev", 0755)), EACCES) << root;
		EXPECT_FALSE(scratch.exists(root + "/dev")) << root;
		std::vector<Test_log::Line> const lines = capture.take();
		ASSERT_EQ(lines.size(), 1u) << root;
		EXPECT_EQ(lines[0].level, Orvane::Log::Level::ERROR);
		// The directory is named separately only when it is not the root. With scratch directory
		// /s, root "open/x/root" and directory "open", the line reads: VFS root '/s/open/x/root':
		// '/s/open' is writable by others: refused.
		std::string const where = dir == root ? "" : "': '" + scratch.at(dir);
		EXPECT_EQ(lines[0].text,
		          "VFS root '" + scratch.at(root) + where + "' " + why + ": refused");
	}

	// The root need not exist: for "closed/x/root" only "closed" is there, and mkdir succeeds only
	// if the missing levels are made first.
	void expect_accepted(std::string const &root)
	{
		Settings::set_vfs_root(scratch.at(root));
		EXPECT_EQ(orvane_libc_mkdir("/dev", 0755), 0)
		        << root << ": " << std::strerror(errno);
		EXPECT_TRUE(scratch.exists(root + "/dev")) << root;
	}
};

} // namespace

TEST_F(Vfs_root_check, refuses_an_ancestor_that_others_may_write_to)
{
	scratch.make_dir("open", 0777);
	expect_refused("open/x/root", "open", "is writable by others");
	// The refusal must come before missing directories are made, or "x" would be left behind.
	EXPECT_FALSE(scratch.exists("open/x"));
	scratch.make_dir("closed", 0755);
	expect_accepted("closed/x/root");
}

TEST_F(Vfs_root_check, refuses_a_sticky_ancestor_of_another_user)
{
	need_root();
	like_tmp("sticky");
	give_away("sticky");
	// The sticky bit does not help here, since the owner of a sticky directory may still rename or
	// remove what others keep in it.
	expect_refused("sticky/root", "sticky", "is writable by others");
	like_tmp("tmp"); /* root's and sticky, like /tmp */
	expect_accepted("tmp/root");
}

TEST_F(Vfs_root_check, refuses_a_foreign_directory_below_a_world_writable_one)
{
	need_root();
	like_tmp("");
	scratch.make_dir("theirs", 0755);
	give_away("theirs");
	// The direct parent of the root is not given away; the foreign owner sits one level higher, so
	// checking the parent alone would miss it.
	scratch.make_dir("theirs/b", 0755);
	expect_refused("theirs/b/root", "theirs", "belongs to another user");
	scratch.make_dir("ours", 0755);
	expect_accepted("ours/b/root");
}

TEST_F(Vfs_root_check, follows_links_on_the_way_only_of_trusted_owners)
{
	need_root();
	like_tmp("");
	scratch.make_dir("mine", 0700);
	// The target is private and not given away, so the owner of the link is the one thing that
	// differs from "my-link" below.
	scratch.make_link("their-link", scratch.at("mine"));
	give_away("their-link");
	expect_refused("their-link", "their-link", "belongs to another user");
	scratch.make_link("my-link", scratch.at("mine"));
	expect_accepted("my-link");
}

TEST_F(Vfs_root_check, recreated_root_is_checked_again)
{
	scratch.make_dir("root", 0700);
	expect_accepted("root");
	/* someone removes the root and makes it anew, open to all */
	Vfs_test::remove_tree(scratch.at("root"));
	scratch.make_dir("root", 0777);
	// The same path passed a moment ago; an earlier approval must not carry over to the new
	// directory.
	expect_refused("root", "root", "is writable by others");
}

TEST_F(Vfs_root_check, root_replaced_by_a_foreign_link_is_refused)
{
	need_root();
	like_tmp("");
	scratch.make_dir("root", 0700);
	expect_accepted("root");
	scratch.make_dir("elsewhere", 0755);
	give_away("elsewhere");
	Vfs_test::remove_tree(scratch.at("root"));
	scratch.make_link("root", scratch.at("elsewhere"));
	give_away("root");
	Settings::set_vfs_root(scratch.at("root"));
	EXPECT_EQ(error_of(orvane_libc_mkdir("/dev2", 0755)), EACCES);
	EXPECT_FALSE(scratch.exists("elsewhere/dev2"));
	// Nothing was taken from the capture before, so the single line also shows that accepting the
	// first root logged nothing.
	EXPECT_EQ(capture.take().size(), 1u);
}
