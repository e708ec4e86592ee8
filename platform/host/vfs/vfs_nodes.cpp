/*
 * Keeps device types and owners that the host files themselves do not carry, in a text table under
 * the VFS root keyed by device and inode. Changes run through modify, which locks the table
 * exclusively, parses it, edits the entries and writes them all back; lookups take a shared lock
 * in find_node. apply_node then lays an entry over a stat result. Nothing is cached in memory, so
 * processes sharing a root see each other's changes.
 */
#include "host/vfs/vfs_nodes.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/vfs/vfs_fd.h"
#include "host/vfs/vfs_path.h"

namespace Orvane::Host::Vfs
{

namespace
{

/* The table file; never a link, and only a regular file serves. */
int open_table(Root const &root, int flags)
{
	// O_NONBLOCK keeps the open from hanging on a FIFO of that name before the type check below
	// can refuse it.
	int fd = ::openat(root.fd(), node_table_name, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
	                  0600);
	struct stat st = {};
	if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
		::close(fd);
		// Set after the close, which may change errno itself.
		errno = EINVAL;
		return -1;
	}
	return fd;
}

// One entry per line: device, inode, type letter, device number, uid, gid. "5 77 c 259 -1 -1" is a
// character device 259 without a recorded owner. Lines that do not yield all six fields are
// skipped, and so vanish at the next modify.
std::vector<Node_entry> parse(std::string const &text)
{
	std::vector<Node_entry> entries;
	std::size_t pos = 0;
	while (pos < text.size()) {
		std::size_t end = text.find('\n', pos);
		if (end == std::string::npos)
			end = text.size();
		std::string const line = text.substr(pos, end - pos);
		pos = end + 1;

		std::uintmax_t dev, ino, rdev;
		char type;
		long long uid, gid;
		if (std::sscanf(line.c_str(), "%ju %ju %c %ju %lld %lld", &dev, &ino, &type, &rdev,
		                &uid, &gid) != 6)
			continue;
		Node_entry e{};
		e.dev = dev_t(dev);
		e.ino = ino_t(ino);
		// Any other letter, such as the '-' that format writes, means no type: the entry only
		// records an owner.
		e.type = type == 'c' ? S_IFCHR : type == 'b' ? S_IFBLK : 0;
		e.rdev = dev_t(rdev);
		e.has_owner = uid >= 0;
		e.uid = uid_t(uid);
		e.gid = gid_t(gid);
		entries.push_back(e);
	}
	return entries;
}

std::string format(std::vector<Node_entry> const &entries)
{
	std::string text;
	for (Node_entry const &e : entries) {
		// Large enough: five numbers of 20 characters, the letter, five spaces and the newline
		// make 107.
		char line[160];
		char const type = e.type == S_IFCHR ? 'c' : e.type == S_IFBLK ? 'b' : '-';
		std::snprintf(line, sizeof(line), "%ju %ju %c %ju %lld %lld\n",
		              std::uintmax_t(e.dev), std::uintmax_t(e.ino), type,
		              std::uintmax_t(e.rdev), e.has_owner ? (long long)e.uid : -1LL,
		              e.has_owner ? (long long)e.gid : -1LL);
		text += line;
	}
	return text;
}

bool read_all(int fd, std::string &out)
{
	out.clear();
	char buf[4096];
	for (off_t off = 0;;) {
		ssize_t n = ::pread(fd, buf, sizeof(buf), off);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		if (n == 0)
			return true;
		out.append(buf, std::size_t(n));
		off += n;
	}
}

bool write_all(int fd, std::string const &text)
{
	// Cut first, so that a shorter table leaves no tail of the old one.
	if (::ftruncate(fd, 0) != 0)
		return false;
	std::size_t done = 0;
	while (done < text.size()) {
		ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, off_t(done));
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		done += std::size_t(n);
	}
	return true;
}

/* Runs fn on the entries under the exclusive table lock and stores them. */
template <typename FN> int modify(Root const &root, FN const &fn)
{
	// Opened without O_TRUNC, because the old text is read only once the lock is held. Holding it
	// from the read to the write keeps two writers from losing each other's entries; closing the
	// descriptor on return frees it.
	Fd fd(open_table(root, O_RDWR | O_CREAT));
	if (!fd.valid())
		return -1;
	std::string text;
	if (::flock(fd.get(), LOCK_EX) != 0 || !read_all(fd.get(), text))
		return -1;
	std::vector<Node_entry> entries = parse(text);
	fn(entries);
	/* the table changes only once its new text is complete */
	return write_all(fd.get(), format(entries)) ? 0 : -1;
}

// The pointer goes into the vector and holds only until entries are added or erased.
Node_entry *entry_of(std::vector<Node_entry> &entries, dev_t dev, ino_t ino)
{
	for (Node_entry &e : entries)
		if (e.dev == dev && e.ino == ino)
			return &e;
	return nullptr;
}

} // namespace

// False means no entry, but also a table that is missing or unreadable; out is untouched then.
// errno is kept, so a lookup does not disturb the result of the call it serves.
bool find_node(Root const &root, dev_t dev, ino_t ino, Node_entry &out)
{
	int const saved = errno;
	Fd fd(open_table(root, O_RDONLY));
	std::string text;
	bool const ok = fd.valid() && ::flock(fd.get(), LOCK_SH) == 0 && read_all(fd.get(), text);
	fd.reset();
	errno = saved;
	if (!ok)
		return false;
	std::vector<Node_entry> entries = parse(text);
	Node_entry *e = entry_of(entries, dev, ino);
	if (!e)
		return false;
	out = *e;
	return true;
}

int set_node_type(Root const &root, dev_t dev, ino_t ino, mode_t type, dev_t rdev)
{
	return modify(root, [&](std::vector<Node_entry> &entries) {
		Node_entry *e = entry_of(entries, dev, ino);
		if (!e) {
			entries.push_back(Node_entry{dev, ino, 0, 0, false, 0, 0});
			e = &entries.back();
		}
		e->type = type;
		e->rdev = rdev;
	});
}

// As with chown, an id of -1 stays as it is. The first change starts from the file's real owner:
// for a file of 1000:1000, uid 0 with gid -1 records 0:1000.
int set_node_owner(Root const &root, struct stat const &st, uid_t uid, gid_t gid)
{
	return modify(root, [&](std::vector<Node_entry> &entries) {
		Node_entry *e = entry_of(entries, st.st_dev, st.st_ino);
		if (!e) {
			entries.push_back(Node_entry{st.st_dev, st.st_ino, 0, 0, false, 0, 0});
			e = &entries.back();
		}
		if (!e->has_owner) {
			e->has_owner = true;
			e->uid = st.st_uid;
			e->gid = st.st_gid;
		}
		if (uid != uid_t(-1))
			e->uid = uid;
		if (gid != gid_t(-1))
			e->gid = gid;
	});
}

void forget_node(Root const &root, dev_t dev, ino_t ino)
{
	Node_entry ignored;
	// Looking first spares files without an entry the exclusive lock, and avoids creating a table
	// just to remove nothing from it.
	if (!find_node(root, dev, ino, ignored))
		return;
	int const saved = errno;
	modify(root, [&](std::vector<Node_entry> &entries) {
		// Erasing moves the next entry into slot i, so i steps back to visit it. At i = 0 it wraps
		// around and the loop's increment brings it back to 0.
		for (std::size_t i = 0; i < entries.size(); i++)
			if (entries[i].dev == dev && entries[i].ino == ino)
				entries.erase(entries.begin() + long(i--));
	});
	errno = saved;
}

void apply_node(Root const &root, struct stat &st)
{
	Node_entry e;
	if (!find_node(root, st.st_dev, st.st_ino, e))
		return;
	// A type applies only while the host file is regular, so a directory that got a reused inode
	// stays a directory. The permission bits survive: a 0644 file becomes a device of mode 0644,
	// with no size or blocks.
	if (e.type && S_ISREG(st.st_mode)) {
		st.st_mode = e.type | (st.st_mode & 07777);
		st.st_rdev = e.rdev;
		st.st_size = 0;
		st.st_blocks = 0;
	}
	if (e.has_owner) {
		st.st_uid = e.uid;
		st.st_gid = e.gid;
	}
}

} // namespace Orvane::Host::Vfs
