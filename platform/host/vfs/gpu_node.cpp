/*
 * The VFS GPU plugin: /dev/gpu. Each open file is a session of its own,
 * represented by the read end of a pipe whose write end the session's
 * engine completions write to; the pipe's inode names the file for
 * vfs_gpu_connection. The write end is non-blocking (a full pipe already
 * wakes its reader) and belongs to the session, which closes it when it
 * ends, so a late completion never writes to a pipe without a reader.
 *
 * The plugin knows a node by its open file (the pipe's device and inode),
 * not by its number alone: a client may close a node's number behind the
 * plugin's back, and the next open may get that number again. Such a node
 * is stale; the plugin forgets it, and its connection lives on for as long
 * as a holder of the connection (a context) keeps it. Nodes are found by
 * number and by inode in logarithmic time, however many are open. Both ends of the
 * pipe live above the host's descriptor floor where the host lets them.
 */
#include "host/vfs/gpu_node.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "host/base/descriptor_floor.h"
#include "host/base/env.h"
#include "host/gpu/gpu_host_session.h"
#include "host/vfs/gpu_node_plugin.h"
#include "host/base/settings.h"
#include "orvane/errno_in_flight.h"
#include "orvane/vfs_gpu.h"

namespace
{

struct Node {
	dev_t device;
	ino_t inode; /* of the pipe's read end */
	std::shared_ptr<Gpu::Connection> connection;

	/* Whether fd still is this node's open file. */
	bool is(int fd) const
	{
		struct stat st;
		return ::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
	}
};

struct Plugin {
	using Nodes = std::map<int, Node>;

	std::mutex mutex;
	Nodes nodes{};                  /* by descriptor number */
	std::map<ino_t, int> numbers{}; /* each node's number, by its pipe's inode */
	std::atomic<bool> attach_info{true};
	std::atomic<bool> lookups_find{true};

	/* Forgets the node; its connection goes to the caller, to be ended
	 * outside the lock. */
	std::shared_ptr<Gpu::Connection> remove(Nodes::iterator it)
	{
		auto const number = numbers.find(it->second.inode);
		if (number != numbers.end() && number->second == it->first)
			numbers.erase(number);
		std::shared_ptr<Gpu::Connection> connection = std::move(it->second.connection);
		nodes.erase(it);
		return connection;
	}

	/* Enters a node of a new pipe under fd, which no node holds. A node
	 * of the same inode is stale: that inode is the new pipe's now, so
	 * the old node's pipe is gone. Its connection goes to the caller. */
	std::shared_ptr<Gpu::Connection> add(int fd, Node node)
	{
		/* both entries are made before anything else changes, so that
		 * a failed allocation leaves the plugin as it was */
		ino_t const inode = node.inode;
		auto const made = nodes.emplace(fd, std::move(node)).first;
		auto number = numbers.end();
		try {
			number = numbers.try_emplace(inode, fd).first;
		} catch (...) {
			nodes.erase(made);
			throw;
		}
		std::shared_ptr<Gpu::Connection> stale;
		if (number->second != fd) {
			auto const old = nodes.find(number->second);
			number->second = fd;
			if (old != nodes.end()) {
				stale = std::move(old->second.connection);
				nodes.erase(old);
			}
		}
		return stale;
	}
};

Plugin &plugin()
{
	static Plugin *p = new Plugin; /* lives past static destruction */
	return *p;
}

/* The inode number that fstat reports for the node itself. */
constexpr ino_t node_inode = 1;
constexpr dev_t node_rdev = (226u << 8) | 128u;

} // namespace

Orvane::Env &vfs_gpu_env()
{
	return Orvane::Host::env();
}

/* All the plugin's pipes live on the one pipe device, so the inode number
 * names a node whose number still holds its pipe; a stale node is none. */
std::shared_ptr<Gpu::Connection> vfs_gpu_connection(unsigned long inode)
{
	Plugin &p = plugin();
	if (!p.lookups_find)
		return nullptr;
	std::lock_guard<std::mutex> guard(p.mutex);
	auto const number = p.numbers.find(ino_t(inode));
	if (number == p.numbers.end())
		return nullptr;
	auto const it = p.nodes.find(number->second);
	if (it == p.nodes.end() || !it->second.is(it->first))
		return nullptr;
	return it->second.connection;
}

namespace Orvane::Host
{

bool gpu_node_offered()
{
	return Settings::dev_gpu();
}

int gpu_node_stat(struct stat *st)
{
	if (!gpu_node_offered()) {
		errno = ENOENT;
		return -1;
	}
	if (!st) {
		errno = EFAULT;
		return -1;
	}
	*st = {};
	st->st_ino = node_inode;
	st->st_mode = S_IFCHR | 0666;
	st->st_nlink = 1;
	st->st_uid = 0;
	st->st_gid = 0;
	st->st_rdev = node_rdev;
	st->st_blksize = 4096;
	return 0;
}

int gpu_node_open()
{
	if (!gpu_node_offered()) {
		errno = ENOENT;
		return -1;
	}
	int fds[2];
	if (::pipe2(fds, O_CLOEXEC) != 0)
		return -1;
	/* numbers that the host has just handed out: no node owns them */
	std::array<int, 4> const fresh{fds[0], fds[1], above_descriptor_floor(fds[0]),
	                               above_descriptor_floor(fds[1])};
	fds[0] = fresh[2];
	fds[1] = fresh[3];
	struct stat st;
	if (fds[0] < 0 || fds[1] < 0 || ::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0 ||
	    ::fstat(fds[0], &st) != 0) {
		/* a number that could only have been the shared one: EMFILE */
		int const saved = (fds[0] < 0 || fds[1] < 0) ? EMFILE : errno;
		::close(fds[0]);
		::close(fds[1]);
		errno = saved;
		return -1;
	}
	Plugin &p = plugin();
	/* ended outside the lock, unless a context still holds them */
	std::array<std::shared_ptr<Gpu::Connection>, fresh.size() + 1> stale;
	try {
		auto session =
		        Gpu::Host_session::open("/dev/gpu", Gpu::Node_plugin::initial_ram_quota,
		                                Gpu::Node_plugin::initial_cap_quota, fds[1]);
		auto connection = std::make_shared<Gpu::Connection>(vfs_gpu_env(), session,
		                                                    p.attach_info.load());
		Node node{st.st_dev, st.st_ino, std::move(connection)};
		std::lock_guard<std::mutex> guard(p.mutex);
		for (std::size_t i = 0; i < fresh.size(); i++) {
			auto it = p.nodes.find(fresh[i]);
			if (it == p.nodes.end())
				continue;
			/* its descriptor was closed behind the plugin's back */
			stale[i] = p.remove(it);
		}
		stale[fresh.size()] = p.add(fds[0], std::move(node));
	} catch (...) {
		/* no descriptor left for the session's memory: EMFILE */
		int const error = Orvane::errno_in_flight(ENOMEM);
		::close(fds[0]);
		errno = error;
		return -1;
	}
	return fds[0];
}

bool gpu_node_close(int fd)
{
	Plugin &p = plugin();
	std::shared_ptr<Gpu::Connection> connection;
	bool own;
	{
		std::lock_guard<std::mutex> guard(p.mutex);
		auto it = p.nodes.find(fd);
		if (it == p.nodes.end())
			return false;
		/* a stale node goes too */
		own = it->second.is(fd);
		connection = p.remove(it);
	}
	connection.reset(); /* ends the session unless a context holds it */
	if (own)
		::close(fd);
	/* else the number is some other file's now, or none: the caller
	 * closes it as any other (EBADF for a number that is not open) */
	return own;
}

} // namespace Orvane::Host

namespace Gpu::Node_plugin
{

std::shared_ptr<Host_session> session(int fd)
{
	Plugin &p = plugin();
	std::lock_guard<std::mutex> guard(p.mutex);
	auto it = p.nodes.find(fd);
	if (it == p.nodes.end() || !it->second.is(fd))
		return nullptr;
	return it->second.connection->impl();
}

int descriptor(Host_session const &session)
{
	Plugin &p = plugin();
	std::lock_guard<std::mutex> guard(p.mutex);
	for (auto const &[fd, node] : p.nodes)
		if (node.connection->impl().get() == &session && node.is(fd))
			return fd;
	return -1;
}

void fork_hold()
{
	plugin().mutex.lock();
}

void fork_release()
{
	plugin().mutex.unlock();
}

void set_attach_info(bool attach)
{
	plugin().attach_info = attach;
}

void set_lookups_find(bool find)
{
	plugin().lookups_find = find;
}

} // namespace Gpu::Node_plugin
