/*
 * Runs libc-like calls against an emulated file system and checks the results from the host's side
 * with the real calls. The main fixture makes a temporary directory, names it as the VFS root in
 * the shared settings and removes it at the end; paths given to the facade are looked up below
 * that directory. Other tests cover sysctl values read from a text table, replaced user ids and
 * the packing of device numbers. Settings and ids outlast a single call, so they are put back
 * after use.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/base/settings.h"
#include "host/testing/test_libc.h"
#include "host/testing/test_log.h"
#include "host/vfs/vfs_path.h"
#include "orvane/libc.h"

namespace Settings = Orvane::Host::Settings;
namespace Test_libc = Orvane::Host::Test_libc;

namespace
{

// Callback for nftw. A result other than 0 stops the walk, so one entry that cannot be removed
// leaves the remaining ones in place.
int remove_entry(char const *path, struct stat const *, int, struct FTW *)
{
	return ::remove(path);
}

/* A VFS root of the test's own, removed afterwards. */
struct Facade : testing::Test {
	std::string dir;

	void SetUp() override
	{
		char const *tmp = std::getenv("TMPDIR");
		std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/facade-XXXXXX";
		ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
		dir = pattern;
		Settings::set_vfs_root(dir);
	}

	// The walk goes depth first, since a directory can be removed once its entries are gone, and
	// does not follow symbolic links, so targets outside the root stay untouched. 16 bounds the
	// descriptors the walk holds open.
	void TearDown() override
	{
		Test_libc::reset_ids();
		Settings::reset();
		::nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	}

	// Looks with the host's lstat, past the facade; a symbolic link counts as itself, whatever it
	// points to. rel has to begin with a slash.
	bool host_exists(std::string const &rel) const
	{
		struct stat st = {};
		return ::lstat((dir + rel).c_str(), &st) == 0;
	}

	// An ASSERT failing in here ends this helper and not the calling test, which goes on without
	// the file.
	void make_file(char const *vfs_path) const
	{
		int fd = orvane_libc_open(vfs_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
		ASSERT_GE(fd, 0) << vfs_path << ": " << std::strerror(errno);
		orvane_libc_close(fd);
	}

	// A type of 0 accepts all entries. The set makes the result independent of the order in which
	// readdir delivers them. EXPECT is used because an ASSERT cannot return from a function with a
	// result.
	std::set<std::string> listing(char const *vfs_path, unsigned char type = 0) const
	{
		std::set<std::string> names;
		orvane_libc_dir *d = orvane_libc_opendir(vfs_path);
		EXPECT_NE(d, nullptr) << vfs_path;
		if (!d)
			return names;
		while (struct dirent *e = orvane_libc_readdir(d))
			if (!type || e->d_type == type)
				names.insert(e->d_name);
		orvane_libc_closedir(d);
		return names;
	}
};

// For calls that return 0 on success. The call is an argument and so has finished before errno is
// read here; success gives 0 whatever errno still holds.
int error_of(int result)
{
	return result == 0 ? 0 : errno;
}

} // namespace

TEST(Vfs_path, normal_form_resolves_components_as_text)
{
	// Each ".." drops one component and has no effect at the root: in "/dev/kiv/../../../../tmp/x"
	// two of the four remove kiv and dev, the other two do nothing, and "/tmp/x" remains. A
	// trailing slash is kept and a relative path gains a leading one.
	struct Case {
		char const *path, *normal;
	} const cases[] = {
	        {"/", "/"},
	        {"/dev/kiv/card0", "/dev/kiv/card0"},
	        {"dev//kiv/./card0", "/dev/kiv/card0"},
	        {"/dev/kiv/", "/dev/kiv/"},
	        {"/a/b/../../c", "/c"},
	        {"/../../..", "/"},
	        {"../../etc/passwd", "/etc/passwd"},
	        {"/dev/kiv/../../../../tmp/x", "/tmp/x"},
	        {"/dev/../dev/gpu", "/dev/gpu"},
	};
	for (Case const &c : cases)
		EXPECT_EQ(Orvane::Host::Vfs::normal(c.path), c.normal) << c.path;
	EXPECT_TRUE(Orvane::Host::Vfs::is_gpu_node("/dev/gpu"));
	EXPECT_FALSE(Orvane::Host::Vfs::is_gpu_node("/dev/gpu0"));
}

TEST_F(Facade, files_live_under_the_vfs_root)
{
	ASSERT_EQ(orvane_libc_mkdir("/dev", 0755), 0);
	ASSERT_EQ(orvane_libc_mkdir("/dev/kiv", 0755), 0);
	int fd = orvane_libc_open("/dev/kiv/file", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(orvane_libc_write(fd, "abc", 3), 3);
	EXPECT_EQ(orvane_libc_close(fd), 0);
	EXPECT_TRUE(host_exists("/dev/kiv/file"));
	EXPECT_EQ(Test_libc::host_path("/dev/kiv/file"), dir + "/dev/kiv/file");

	fd = orvane_libc_open("dev/kiv/file", O_RDONLY); /* relative: from the root */
	ASSERT_GE(fd, 0);
	char buf[4] = {};
	EXPECT_EQ(orvane_libc_read(fd, buf, sizeof(buf)), 3);
	EXPECT_STREQ(buf, "abc");
	orvane_libc_close(fd);

	struct stat st = {};
	EXPECT_EQ(orvane_libc_stat("/dev/kiv/file", &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
	EXPECT_EQ(st.st_size, 3);
	EXPECT_EQ(orvane_libc_access("/dev/kiv/file", R_OK), 0);
	EXPECT_EQ(orvane_libc_chmod("/dev/kiv/file", 0640), 0);
	EXPECT_EQ(orvane_libc_stat("/dev/kiv/file", &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0640u);
	EXPECT_EQ(listing("/dev/kiv"), (std::set<std::string>{".", "..", "file"}));

	EXPECT_EQ(orvane_libc_unlink("/dev/kiv/file"), 0);
	EXPECT_EQ(error_of(orvane_libc_stat("/dev/kiv/file", &st)), ENOENT);
	EXPECT_EQ(orvane_libc_rmdir("/dev/kiv"), 0);
	EXPECT_FALSE(host_exists("/dev/kiv"));
}

TEST_F(Facade, dot_dot_never_leads_above_the_root)
{
	/* a file beside the root, which no VFS path may reach */
	std::string const name = dir.substr(dir.find_last_of('/') + 1);
	std::string const outside = dir + ".outside";
	int hfd = ::open(outside.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	ASSERT_GE(hfd, 0);
	::close(hfd);

	struct stat st = {};
	// Climbing on the host from the root would reach the outside file. Resolved as text,
	// "/../facade-abc.outside" becomes "/facade-abc.outside" inside the root, where nothing has
	// that name.
	std::string const escape = "/../" + name + ".outside";
	EXPECT_EQ(error_of(orvane_libc_stat(escape.c_str(), &st)), ENOENT);
	EXPECT_EQ(error_of(orvane_libc_unlink(escape.c_str())), ENOENT);
	EXPECT_EQ(::stat(outside.c_str(), &st), 0); /* still there */

	make_file("/../../../made");
	EXPECT_TRUE(host_exists("/made"));
	EXPECT_EQ(Test_libc::host_path("/dev/../../../etc/passwd"), dir + "/etc/passwd");
	::unlink(outside.c_str());
}

TEST_F(Facade, bad_paths_give_their_errors)
{
	struct stat st = {};
	EXPECT_EQ(error_of(orvane_libc_stat(nullptr, &st)), EFAULT);
	EXPECT_EQ(error_of(orvane_libc_stat("", &st)), ENOENT);
	EXPECT_EQ(error_of(orvane_libc_stat("/missing", &st)), ENOENT);
	EXPECT_EQ(orvane_libc_open("/missing/file", O_RDONLY), -1);
	EXPECT_EQ(errno, ENOENT);
	EXPECT_EQ(orvane_libc_opendir("/missing"), nullptr);
	EXPECT_EQ(errno, ENOENT);
}

TEST_F(Facade, host_root_directory_is_never_used_as_vfs_root)
{
	Orvane::Host::Test_log::Capture capture;
	Settings::set_vfs_root("/");
	struct stat st = {};
	// The host has a /dev/null, so a lookup that went through to it would succeed; the refusal
	// comes as EACCES and with at least one log line.
	EXPECT_EQ(error_of(orvane_libc_stat("/dev/null", &st)), EACCES);
	EXPECT_EQ(orvane_libc_open("/dev/null", O_RDONLY), -1);
	EXPECT_EQ(errno, EACCES);
	EXPECT_FALSE(capture.take().empty());
}

TEST_F(Facade, missing_root_is_created_on_demand)
{
	std::string const nested = dir + "/a/b/root";
	Settings::set_vfs_root(nested);
	ASSERT_EQ(orvane_libc_mkdir("/dev", 0755), 0);
	struct stat st = {};
	EXPECT_EQ(::stat((nested + "/dev").c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(Facade, character_nodes_report_type_and_device_number)
{
	Test_libc::set_euid(0);
	ASSERT_EQ(orvane_libc_mkdir("/dev", 0755), 0);
	ASSERT_EQ(orvane_libc_mkdir("/dev/kiv", 0755), 0);
	dev_t const dev = orvane_libc_makedev(226, 128);
	// A mask such as 022 would turn a mode of 0660 into 0640. The mask belongs to the whole
	// process, so it is restored before the ASSERT, which could leave the test early.
	mode_t const mask = ::umask(0);
	int const made = orvane_libc_mknod("/dev/kiv/renderD128", S_IFCHR | 0660, dev);
	::umask(mask);
	ASSERT_EQ(made, 0);

	struct stat st = {};
	ASSERT_EQ(orvane_libc_stat("/dev/kiv/renderD128", &st), 0);
	EXPECT_TRUE(S_ISCHR(st.st_mode));
	EXPECT_EQ(st.st_mode & 07777, 0660u);
	EXPECT_EQ(st.st_rdev, dev);
	ASSERT_EQ(orvane_libc_lstat("/dev/kiv/renderD128", &st), 0);
	EXPECT_TRUE(S_ISCHR(st.st_mode));

	int fd = orvane_libc_open("/dev/kiv/renderD128", O_RDWR | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	struct stat fst = {};
	ASSERT_EQ(orvane_libc_fstat(fd, &fst), 0);
	EXPECT_TRUE(S_ISCHR(fst.st_mode));
	EXPECT_EQ(orvane_libc_major(fst.st_rdev), 226u);
	EXPECT_EQ(orvane_libc_minor(fst.st_rdev), 128u);
	orvane_libc_close(fd);

	/* on the host it is a plain file, never a device */
	struct stat host = {};
	ASSERT_EQ(::stat((dir + "/dev/kiv/renderD128").c_str(), &host), 0);
	EXPECT_TRUE(S_ISREG(host.st_mode));

	EXPECT_EQ(listing("/dev/kiv", DT_CHR), (std::set<std::string>{"renderD128"}));
	EXPECT_EQ(error_of(orvane_libc_mknod("/dev/kiv/renderD128", S_IFCHR | 0660, dev)), EEXIST);

	/* removed and made anew as a plain file: no longer a node */
	ASSERT_EQ(orvane_libc_unlink("/dev/kiv/renderD128"), 0);
	make_file("/dev/kiv/renderD128");
	ASSERT_EQ(orvane_libc_stat("/dev/kiv/renderD128", &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(Facade, other_processes_see_the_nodes)
{
	Test_libc::set_euid(0);
	ASSERT_EQ(orvane_libc_mkdir("/dev", 0755), 0);
	ASSERT_EQ(orvane_libc_mknod("/dev/card3", S_IFCHR | 0600, orvane_libc_makedev(226, 3)), 0);
	pid_t child = ::fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// The child reports through its exit status alone: test assertions here would be lost to
		// the parent, and _exit skips the exit handlers and the flushing of stdio buffers
		// inherited from it.
		struct stat st = {};
		bool const ok = orvane_libc_stat("/dev/card3", &st) == 0 && S_ISCHR(st.st_mode) &&
		                orvane_libc_minor(st.st_rdev) == 3;
		::_exit(ok ? 0 : 1);
	}
	int status = 0;
	ASSERT_EQ(::waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Facade, device_nodes_need_root)
{
	// Set explicitly so that the refusals are expected even when the tests themselves run as root.
	Test_libc::set_euid(1000);
	ASSERT_EQ(orvane_libc_mkdir("/dev", 0755), 0);
	EXPECT_EQ(error_of(orvane_libc_mknod("/dev/card0", S_IFCHR | 0660, 0)), EPERM);
	EXPECT_FALSE(host_exists("/dev/card0"));
	EXPECT_EQ(error_of(orvane_libc_chown("/dev", 4321, 4321)), EPERM);
	/* plain files and fifos are fine */
	EXPECT_EQ(orvane_libc_mknod("/dev/plain", S_IFREG | 0600, 0), 0);
	EXPECT_EQ(orvane_libc_mknod("/dev/fifo", S_IFIFO | 0600, 0), 0);
	struct stat st = {};
	ASSERT_EQ(orvane_libc_stat("/dev/fifo", &st), 0);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));
	EXPECT_EQ(error_of(orvane_libc_mknod("/dev/sock", S_IFSOCK | 0600, 0)), EINVAL);
}

TEST_F(Facade, emulated_root_keeps_ownership)
{
	Test_libc::set_euid(0);
	ASSERT_EQ(orvane_libc_mkdir("/dev", 0755), 0);
	ASSERT_EQ(orvane_libc_chown("/dev", 0, 0), 0);
	struct stat st = {};
	ASSERT_EQ(orvane_libc_stat("/dev", &st), 0);
	EXPECT_EQ(st.st_uid, 0u);
	EXPECT_EQ(st.st_gid, 0u);
	EXPECT_TRUE(S_ISDIR(st.st_mode));

	make_file("/dev/f");
	ASSERT_EQ(orvane_libc_chown("/dev/f", uid_t(-1), 44), 0);
	ASSERT_EQ(orvane_libc_stat("/dev/f", &st), 0);
	EXPECT_EQ(st.st_uid, ::getuid()); /* -1 keeps the owner */
	EXPECT_EQ(st.st_gid, 44u);
	EXPECT_EQ(error_of(orvane_libc_chown("/dev/none", 0, 0)), ENOENT);
}

TEST_F(Facade, regular_files_can_be_declared_nodes)
{
	make_file("/card9");
	dev_t const dev = orvane_libc_makedev(226, 9);
	// No emulated root is set here; the file must exist already and be a regular one, as the two
	// failures below show.
	ASSERT_EQ(Test_libc::declare_char_node("/card9", dev), 0);
	struct stat st = {};
	ASSERT_EQ(orvane_libc_stat("/card9", &st), 0);
	EXPECT_TRUE(S_ISCHR(st.st_mode));
	EXPECT_EQ(st.st_rdev, dev);
	EXPECT_EQ(Test_libc::declare_char_node("/missing", dev), -1);
	EXPECT_EQ(errno, ENOENT);
	ASSERT_EQ(orvane_libc_mkdir("/d", 0755), 0);
	EXPECT_EQ(Test_libc::declare_char_node("/d", dev), -1);
	EXPECT_EQ(errno, EINVAL);
}

TEST_F(Facade, node_table_is_not_part_of_the_vfs)
{
	make_file("/card9");
	ASSERT_EQ(Test_libc::declare_char_node("/card9", 1), 0);
	// The table of nodes is a real file in the host directory of the root, which the facade hides:
	// listings leave it out and its name gives ENOENT.
	EXPECT_TRUE(host_exists(std::string("/") + Orvane::Host::Vfs::node_table_name));
	EXPECT_EQ(listing("/"), (std::set<std::string>{".", "..", "card9"}));
	struct stat st = {};
	std::string const table = std::string("/") + Orvane::Host::Vfs::node_table_name;
	EXPECT_EQ(error_of(orvane_libc_stat(table.c_str(), &st)), ENOENT);
	EXPECT_EQ(orvane_libc_open(table.c_str(), O_RDWR), -1);
	EXPECT_EQ(errno, ENOENT);
}

TEST_F(Facade, gpu_node_is_served_by_the_plugin)
{
	Settings::set_dev_gpu(true);
	struct stat st = {};
	// /dev has not been made yet, so the node does not depend on its parent directory.
	ASSERT_EQ(orvane_libc_stat("/dev/gpu", &st), 0);
	EXPECT_TRUE(S_ISCHR(st.st_mode));
	EXPECT_EQ(st.st_mode & 0777, 0666u);
	EXPECT_EQ(orvane_libc_lstat("/dev/../dev/gpu", &st), 0);
	EXPECT_EQ(orvane_libc_access("/dev/gpu", R_OK | W_OK), 0);

	int fd = orvane_libc_open("/dev/gpu", O_RDWR | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	struct stat fst = {};
	EXPECT_EQ(orvane_libc_fstat(fd, &fst), 0);
	EXPECT_EQ(orvane_libc_close(fd), 0);
	EXPECT_FALSE(host_exists("/dev/gpu")); /* nothing made on the host */

	// Succeeds because using the node made no /dev on the host. Once the directory exists, its
	// listing includes gpu.
	ASSERT_EQ(orvane_libc_mkdir("/dev", 0755), 0);
	EXPECT_EQ(listing("/dev", DT_CHR), (std::set<std::string>{"gpu"}));
	EXPECT_EQ(error_of(orvane_libc_unlink("/dev/gpu")), EPERM);
	EXPECT_EQ(error_of(orvane_libc_mknod("/dev/gpu", S_IFCHR | 0666, 0)), EEXIST);
}

TEST_F(Facade, descriptor_identity_is_the_device_and_inode_that_fstat_reports)
{
	Test_libc::set_euid(0);
	Settings::set_dev_gpu(true);
	make_file("/plain");
	mode_t const mask = ::umask(0);
	int const made = orvane_libc_mknod("/card", S_IFCHR | 0660, orvane_libc_makedev(226, 0));
	::umask(mask);
	ASSERT_EQ(made, 0);
	int p[2];
	ASSERT_EQ(::pipe(p), 0);

	// One descriptor of each kind: plain file, character node, GPU node and a pipe from the host.
	// The order matters below: fds[1] is the card.
	int const fds[] = {orvane_libc_open("/plain", O_RDONLY), orvane_libc_open("/card", O_RDWR),
	                   orvane_libc_open("/dev/gpu", O_RDWR), p[0]};
	for (int fd : fds) {
		SCOPED_TRACE(fd);
		ASSERT_GE(fd, 0);
		struct stat st = {};
		ASSERT_EQ(orvane_libc_fstat(fd, &st), 0);
		std::uint64_t device = ~0ull, inode = ~0ull;
		ASSERT_EQ(orvane_libc_fidentity(fd, &device, &inode), 0);
		EXPECT_EQ(device, std::uint64_t(st.st_dev));
		EXPECT_EQ(inode, std::uint64_t(st.st_ino));
	}
	struct stat card = {};
	ASSERT_EQ(orvane_libc_fstat(fds[1], &card), 0);
	EXPECT_TRUE(S_ISCHR(card.st_mode)) << "the node's record applies to fstat";

	for (int fd : fds)
		EXPECT_EQ(orvane_libc_close(fd), 0);
	::close(p[1]);
	std::uint64_t device = 0, inode = 0;
	EXPECT_EQ(error_of(orvane_libc_fidentity(fds[0], &device, &inode)), EBADF);
}

TEST_F(Facade, without_the_gpu_node_the_vfs_has_none)
{
	Settings::set_dev_gpu(false);
	struct stat st = {};
	EXPECT_EQ(error_of(orvane_libc_stat("/dev/gpu", &st)), ENOENT);
	EXPECT_EQ(error_of(orvane_libc_access("/dev/gpu", F_OK)), ENOENT);
	EXPECT_EQ(orvane_libc_open("/dev/gpu", O_RDWR), -1);
	EXPECT_EQ(errno, ENOENT);
	ASSERT_EQ(orvane_libc_mkdir("/dev", 0755), 0);
	EXPECT_EQ(listing("/dev"), (std::set<std::string>{".", ".."}));
}

TEST_F(Facade, close_of_ordinary_descriptors_closes_them)
{
	int p[2];
	ASSERT_EQ(::pipe(p), 0);
	EXPECT_EQ(orvane_libc_close(p[0]), 0);
	EXPECT_EQ(orvane_libc_close(p[1]), 0);
	EXPECT_EQ(orvane_libc_close(p[1]), -1);
	EXPECT_EQ(errno, EBADF);
}

namespace
{

struct Sysctl : testing::Test {
	void SetUp() override
	{
		// Entries are separated by semicolons and split at the first equals sign: "text=a=b" gives
		// the name text and the value "a=b". Of two entries with one name the later counts, so x
		// is 2. An entry without an equals sign defines nothing.
		Settings::set_sysctl("hw.kiv.0.busid=pci:0000:00:02.0;hw.kiv.0.modesetting=1;"
		                     "neg=-17;empty=;big=4294967296;noequals;x=1;x=2;"
		                     "mixed=12ab;text=a=b");
	}
	void TearDown() override { Settings::reset(); }
};

} // namespace

TEST_F(Sysctl, decimal_values_are_int_variables)
{
	struct Case {
		char const *name;
		int value;
	} const cases[] = {{"hw.kiv.0.modesetting", 1}, {"neg", -17}, {"x", 2}};
	for (Case const &c : cases) {
		int value = 0;
		size_t len = sizeof(value);
		ASSERT_EQ(orvane_libc_sysctlbyname(c.name, &value, &len, nullptr, 0), 0) << c.name;
		EXPECT_EQ(len, 4u);
		EXPECT_EQ(value, c.value) << c.name;
	}
}

TEST_F(Sysctl, other_values_are_texts_with_their_nul)
{
	// "4294967296" is all digits but is 2 to the power 32 and does not fit an int, so it stays
	// text, as does "12ab", which has letters after its digits.
	struct Case {
		char const *name, *text;
	} const cases[] = {{"hw.kiv.0.busid", "pci:0000:00:02.0"},
	                   {"empty", ""},
	                   {"big", "4294967296"},
	                   {"mixed", "12ab"},
	                   {"text", "a=b"}};
	for (Case const &c : cases) {
		char buf[256];
		// Filled with a visible byte so that a missing terminator is not hidden by zeros already
		// there.
		std::memset(buf, 'X', sizeof(buf));
		size_t len = sizeof(buf);
		ASSERT_EQ(orvane_libc_sysctlbyname(c.name, buf, &len, nullptr, 0), 0) << c.name;
		EXPECT_EQ(len, std::strlen(c.text) + 1) << c.name;
		EXPECT_STREQ(buf, c.text);
	}
}

TEST_F(Sysctl, sizes_follow_bsd_rules)
{
	size_t len = 0;
	ASSERT_EQ(orvane_libc_sysctlbyname("hw.kiv.0.busid", nullptr, &len, nullptr, 0), 0);
	EXPECT_EQ(len, 17u);
	len = 0;
	ASSERT_EQ(orvane_libc_sysctlbyname("neg", nullptr, &len, nullptr, 0), 0);
	EXPECT_EQ(len, 4u);

	// Too small for the 16 characters and their terminator: the call fails yet copies the first 5
	// bytes and reports that count. No terminator fits, hence memcmp.
	char small[5];
	len = sizeof(small);
	EXPECT_EQ(orvane_libc_sysctlbyname("hw.kiv.0.busid", small, &len, nullptr, 0), -1);
	EXPECT_EQ(errno, ENOMEM);
	EXPECT_EQ(std::memcmp(small, "pci:0", 5), 0); /* what fits */
	EXPECT_EQ(len, 5u);

	short half = 0;
	len = sizeof(half);
	EXPECT_EQ(orvane_libc_sysctlbyname("neg", &half, &len, nullptr, 0), -1);
	EXPECT_EQ(errno, ENOMEM);
}

TEST_F(Sysctl, unknown_names_and_writes_are_refused)
{
	int value = 0;
	size_t len = sizeof(value);
	for (char const *name : {"hw.kiv.1.busid", "noequals", "", "hw.kiv.0"}) {
		EXPECT_EQ(orvane_libc_sysctlbyname(name, &value, &len, nullptr, 0), -1) << name;
		EXPECT_EQ(errno, ENOENT) << name;
	}
	int const one = 1;
	EXPECT_EQ(orvane_libc_sysctlbyname("x", nullptr, nullptr, &one, sizeof(one)), -1);
	EXPECT_EQ(errno, EPERM);
	EXPECT_EQ(orvane_libc_sysctlbyname(nullptr, &value, &len, nullptr, 0), -1);
	EXPECT_EQ(errno, EFAULT);
}

TEST_F(Sysctl, empty_table_knows_nothing)
{
	Settings::set_sysctl("");
	size_t len = 0;
	EXPECT_EQ(orvane_libc_sysctlbyname("hw.kiv.0.busid", nullptr, &len, nullptr, 0), -1);
	EXPECT_EQ(errno, ENOENT);
}

TEST(Facade_ids, tests_can_replace_the_user_ids)
{
	EXPECT_EQ(orvane_libc_geteuid(), ::geteuid());
	EXPECT_EQ(orvane_libc_getuid(), ::getuid());
	Test_libc::set_euid(0);
	Test_libc::set_uid(4242);
	// One call sets both the real and the effective group id, unlike the user ids, which are
	// replaced one by one.
	Test_libc::set_gid(7);
	EXPECT_EQ(orvane_libc_geteuid(), 0u);
	EXPECT_EQ(orvane_libc_getuid(), 4242u);
	EXPECT_EQ(orvane_libc_getgid(), 7u);
	EXPECT_EQ(orvane_libc_getegid(), 7u);
	Test_libc::reset_ids();
	EXPECT_EQ(orvane_libc_geteuid(), ::geteuid());
	EXPECT_EQ(orvane_libc_getuid(), ::getuid());
	EXPECT_EQ(orvane_libc_getgid(), ::getgid());
}

TEST(Facade_ids, page_size_is_the_hosts)
{
	EXPECT_EQ(orvane_libc_getpagesize(), int(::sysconf(_SC_PAGESIZE)));
}

TEST(Device_numbers, major_and_minor_survive_the_encoding)
{
	// Both numbers may use all 32 bits. A minor of 256 is the first that no longer fits the low
	// byte, so it has to be spread elsewhere and still come back.
	struct Case {
		unsigned major, minor;
	} const cases[] = {{226, 0},         {226, 128},       {0, 0},
	                   {1, 255},         {255, 256},       {4096, 65535},
	                   {0xffffffffu, 0}, {0, 0xffffffffu}, {0x12345678u, 0x9abcdef0u}};
	for (Case const &c : cases) {
		dev_t const dev = orvane_libc_makedev(c.major, c.minor);
		EXPECT_EQ(orvane_libc_major(dev), c.major) << c.major << "," << c.minor;
		EXPECT_EQ(orvane_libc_minor(dev), c.minor) << c.major << "," << c.minor;
	}
	/* small numbers: major in the second byte, minor in the first */
	EXPECT_EQ(orvane_libc_makedev(226, 128), dev_t((226u << 8) | 128u));
}

namespace
{

/* Lowers the soft descriptor limit to what is open now and 'spare' more
 * for the object's life. */
class Descriptor_limit
{
	struct rlimit _saved {};

	// Gives the highest open number plus one and not a tally, since the limit bounds descriptor
	// numbers: with 0, 1, 2 and 7 open it yields 8. Gaps below that, here 3 to 6, stay available
	// on top of the spare ones. Numbers from 65536 up are not looked at.
	static int open_count()
	{
		int n = 0;
		for (int fd = 0; fd < 65536; fd++)
			if (::fcntl(fd, F_GETFD) != -1)
				n = fd + 1;
		return n;
	}

public:
	explicit Descriptor_limit(int spare)
	{
		::getrlimit(RLIMIT_NOFILE, &_saved);
		// Starts from the saved values so that the hard limit is unchanged; lowering that could
		// not be undone without privilege.
		struct rlimit limit = _saved;
		limit.rlim_cur = rlim_t(open_count() + spare);
		::setrlimit(RLIMIT_NOFILE, &limit);
	}
	~Descriptor_limit() { ::setrlimit(RLIMIT_NOFILE, &_saved); }
	Descriptor_limit(Descriptor_limit const &) = delete;
	Descriptor_limit &operator=(Descriptor_limit const &) = delete;
};

} // namespace

TEST_F(Facade, a_path_of_many_components_is_walked_with_a_few_descriptors)
{
	/* 1,201 nested directories and a file at the bottom */
	std::string path;
	// The tree is built with calls relative to the directory just made, so no long path is passed
	// to the host and at most two of its descriptors are open at a time.
	int dirfd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
	ASSERT_GE(dirfd, 0);
	for (int i = 0; i < 1201; i++) {
		ASSERT_EQ(::mkdirat(dirfd, "d", 0700), 0);
		int const next = ::openat(dirfd, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
		::close(dirfd);
		ASSERT_GE(next, 0);
		dirfd = next;
		path += "/d";
	}
	int const file = ::openat(dirfd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	ASSERT_GE(file, 0);
	::close(file);
	::close(dirfd);

	// Stays in force until cleared, and the fixture does not clear it. The checks from here on are
	// EXPECTs, so that a failure still reaches the reset at the end.
	Test_libc::set_path_walk(true);
	/* ".." on the way: up and down again through the walk's own parents */
	std::string const winding = path.substr(0, 600) + "/../d" + path.substr(600) + "/f";
	{
		/* the root's check and the walk: a few at a time */
		Descriptor_limit limit(8);
		// The winding path climbs once after 300 levels (600 characters of "/d") and comes down
		// again, ending at the same file. With 1201 levels and 8 spare descriptors, a walk that
		// kept one open for each level would run out.
		for (std::string const &p : {path + "/f", winding}) {
			struct stat st = {};
			EXPECT_EQ(orvane_libc_stat(p.c_str(), &st), 0) << std::strerror(errno);
			EXPECT_TRUE(S_ISREG(st.st_mode));
			int const fd = orvane_libc_open(p.c_str(), O_RDONLY);
			EXPECT_GE(fd, 0) << std::strerror(errno);
			if (fd >= 0)
				::close(fd);
		}
	}
	Test_libc::set_path_walk(false);
}

TEST_F(Facade, a_path_of_PATH_MAX_bytes_or_more_is_refused_with_ENAMETOOLONG)
{
	// Alternates slashes and dots, "/./././", so the path has the wanted length yet names the
	// root, which exists. PATH_MAX counts the terminator, so PATH_MAX - 1 characters is the
	// longest that fits.
	std::string longest = "/";
	while (longest.size() < PATH_MAX - 1)
		longest += longest.size() % 2 ? "." : "/";
	ASSERT_EQ(longest.size(), std::size_t(PATH_MAX - 1));
	struct stat st = {};
	EXPECT_EQ(orvane_libc_stat(longest.c_str(), &st), 0) << "PATH_MAX - 1 bytes fit";

	std::string const too_long = longest + "/";
	// Its normal form would be short, so the refusal has to go by the length as given.
	std::string const gpu = std::string(PATH_MAX, '/') + "dev/gpu";
	for (std::string const &p : {too_long, gpu}) {
		// Cleared so that ENAMETOOLONG left by the call before cannot satisfy the check.
		errno = 0;
		EXPECT_EQ(orvane_libc_stat(p.c_str(), &st), -1);
		EXPECT_EQ(errno, ENAMETOOLONG);
		errno = 0;
		EXPECT_EQ(orvane_libc_open(p.c_str(), O_RDONLY), -1);
		EXPECT_EQ(errno, ENAMETOOLONG);
		errno = 0;
		EXPECT_EQ(orvane_libc_access(p.c_str(), F_OK), -1);
		EXPECT_EQ(errno, ENAMETOOLONG);
	}
}
