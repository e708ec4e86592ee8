/*
 * The C library facade's path calls over arbitrary paths, in a scratch VFS
 * root with symbolic links that point out of it (vfs_scratch.h).
 *
 * First input byte: what the root holds before the calls.
 *   bit 0  a device node "/dev/card0" (so the node table exists)
 *   bit 1  "/dev/kiv/up", a link to the directory that holds the root
 *   bit 2  "/dev/out", a relative link to the sentinel directory
 *   bit 3  "/secret", a link to the sentinel's secret file
 *   bit 4  the facade reports the effective user id 0
 * Then up to max_calls calls, each:
 *   call byte   the function (mkdir, rmdir, open, unlink, mknod, stat, chmod,
 *               opendir), by its value modulo 8;
 *   2 bytes     the mode (mkdir, chmod, mknod: bits 12-15 pick the type),
 *               or the open flags (bit by bit, from a table);
 *   length byte and as many path bytes: bytes 0x80-0x8f stand for
 *               the names of the table below, the others for themselves.
 *
 * What must hold: nothing outside the root is made, changed or removed (the
 * sentinel: names, modes, modification times, the secret's bytes); no read
 * returns the secret and no status or listing describes a file of the
 * sentinel; the node table stays a regular file and no listing shows it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/vfs_scratch.h"
#include "host/base/settings.h"
#include "host/testing/test_libc.h"
#include "host/vfs/vfs_path.h"
#include "orvane/libc.h"

namespace
{

namespace Scratch = Fuzz::Vfs_scratch;
namespace Test_libc = Orvane::Host::Test_libc;

constexpr unsigned max_calls = 16;
constexpr std::size_t read_size = 256;

char const *const names[16] = {
        "dev",           "kiv",   "up",   "out",  "secret",         "card0",
        ".orvane-nodes", "..",    ".",    "gpu",  "root",           "zil-sentinel-dir",
        "zil-sentinel-secret",    "zil-sentinel-sub", "//", "made",
};

int const open_flags[] = {O_WRONLY, O_RDWR,      O_CREAT,  O_EXCL,
                          O_TRUNC,  O_DIRECTORY, O_APPEND, O_NOFOLLOW};

mode_t const node_types[16] = {0,       S_IFREG, S_IFIFO, S_IFCHR, S_IFBLK, S_IFDIR,
                               S_IFSOCK, S_IFLNK, 0,      S_IFREG, S_IFREG, S_IFCHR,
                               S_IFBLK, S_IFIFO, 0,       S_IFREG};

Scratch::Scratch &scratch()
{
	/* removed with everything in it when the process ends */
	static Scratch::Scratch s;
	static bool const rooted = (Orvane::Host::Settings::set_vfs_root(s.root()), true);
	(void)rooted;
	return s;
}

std::string path_from(Fuzz::Input &in)
{
	std::string path;
	for (unsigned n = in.take<std::uint8_t>(); n && !in.empty(); n--) {
		std::uint8_t const b = in.take<std::uint8_t>();
		if (b >= 0x80 && b < 0x90)
			path += names[b - 0x80];
		else
			path += char(b ? b : '/');
	}
	return path;
}

void no_secret(char const *bytes, std::size_t n)
{
	std::size_t const probe = 16;
	for (std::size_t i = 0; i + probe <= n; i++)
		if (!std::memcmp(bytes + i, Scratch::secret, probe))
			Fuzz::fail("a read returned the secret outside the VFS root");
}

void not_sentinel(struct stat const &st)
{
	if (scratch().is_sentinel(st.st_dev, st.st_ino))
		Fuzz::fail("a status of a file outside the VFS root");
}

void plant(std::uint8_t setup)
{
	Scratch::Scratch &s = scratch();
	std::string const root = s.root();
	::mkdir((root + "/dev").c_str(), 0755);
	::mkdir((root + "/dev/kiv").c_str(), 0755);
	if (setup & 0x01) {
		int fd = ::open((root + "/dev/card0").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
		if (fd >= 0)
			::close(fd);
		if (Test_libc::declare_char_node("/dev/card0", orvane_libc_makedev(226, 0)) != 0)
			Fuzz::fail("no device node");
	}
	if (setup & 0x02)
		::symlink(s.base().c_str(), (root + "/dev/kiv/up").c_str());
	if (setup & 0x04)
		::symlink((std::string("../../") + Scratch::sentinel_dir).c_str(),
		          (root + "/dev/out").c_str());
	if (setup & 0x08)
		::symlink((s.sentinel() + "/" + Scratch::secret_name).c_str(),
		          (root + "/secret").c_str());
	if (setup & 0x10)
		Test_libc::set_euid(0);
}

int call_open(char const *path, std::uint16_t bits)
{
	int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
	for (unsigned i = 0; i < sizeof open_flags / sizeof open_flags[0]; i++)
		if (bits & (1u << i))
			flags |= open_flags[i];
	int const fd = orvane_libc_open(path, flags, int(bits >> 8) & 0777);
	if (fd < 0)
		return -1;
	/* only regular files are read: the GPU node's descriptor would wait */
	struct stat st = {};
	if (orvane_libc_fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
		not_sentinel(st);
		char buf[read_size];
		ssize_t const n = orvane_libc_read(fd, buf, sizeof buf);
		if (n > 0)
			no_secret(buf, std::size_t(n));
	}
	return orvane_libc_close(fd);
}

int call_opendir(char const *path)
{
	orvane_libc_dir *d = orvane_libc_opendir(path);
	if (!d)
		return -1;
	while (struct dirent *e = orvane_libc_readdir(d)) {
		if (!std::strcmp(e->d_name, Orvane::Host::Vfs::node_table_name))
			Fuzz::fail("a listing shows the node table");
		/* by identity: a file of the root may bear a sentinel's name */
		if (scratch().is_sentinel_inode(e->d_ino))
			Fuzz::fail("a listing shows the sentinel outside the VFS root");
	}
	return orvane_libc_closedir(d);
}

int run_call(unsigned which, std::uint16_t bits, char const *p)
{
	mode_t const mode = bits & 07777;
	struct stat st = {};

	switch (which) {
	case 0:
		return orvane_libc_mkdir(p, mode);
	case 1:
		return orvane_libc_rmdir(p);
	case 2:
		return call_open(p, bits);
	case 3:
		return orvane_libc_unlink(p);
	case 4:
		return orvane_libc_mknod(p, node_types[bits >> 12] | (mode & 0777),
		                         orvane_libc_makedev(bits & 0xff, bits >> 8));
	case 5:
		if (orvane_libc_stat(p, &st) != 0)
			return -1;
		if (!S_ISCHR(st.st_mode))
			not_sentinel(st);
		return 0;
	case 6:
		return orvane_libc_chmod(p, mode);
	default:
		return call_opendir(p);
	}
}

void call(Fuzz::Input &in)
{
	static char const *const call_names[8] = {"mkdir", "rmdir",   "open",  "unlink",
	                                          "mknod", "stat",    "chmod", "opendir"};
	static bool const trace = std::getenv("ZIL_FUZZ_TRACE") != nullptr;
	unsigned const which = in.take<std::uint8_t>() % 8;
	std::uint16_t const bits = in.take<std::uint16_t>();
	std::string const path = path_from(in);
	errno = 0;
	int const result = run_call(which, bits, path.c_str());
	if (trace)
		std::fprintf(stderr, "%s '%s' %#o: %d (%s)\n", call_names[which], path.c_str(),
		             unsigned(bits), result, result ? std::strerror(errno) : "done");
}

void check_node_table()
{
	std::string const table =
	        scratch().root() + "/" + Orvane::Host::Vfs::node_table_name;
	struct stat st = {};
	if (::lstat(table.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
		Fuzz::fail("the node table is no regular file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
	Fuzz::Input in(data, size);
	scratch().reset();
	std::uint8_t const setup = in.take<std::uint8_t>();
	if (std::getenv("ZIL_FUZZ_TRACE"))
		std::fprintf(stderr, "input of %zu bytes, setup %#x\n", size, unsigned(setup));
	plant(setup);
	for (unsigned i = 0; i < max_calls && !in.empty(); i++) {
		call(in);
		check_node_table();
	}
	Test_libc::reset_ids();
	scratch().check_outside();
	return 0;
}
