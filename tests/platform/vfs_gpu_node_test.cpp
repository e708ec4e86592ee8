/*
 * The VFS GPU plugin: /dev/gpu descriptors, their sessions, and the
 * completion byte that a blocking read waits for.
 */
#include "gpu_fixture.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "host/base/env.h"
#include "host/base/settings.h"
#include "host/gpu/gpu_host_session.h"
#include "host/vfs/gpu_node.h"
#include "host/vfs/gpu_node_plugin.h"
#include "orvane/libc.h"

namespace Gpu_test
{
namespace
{

using namespace Gpu::Commands;
namespace Host = Orvane::Host;

class Node : public Gpu_service
{
protected:
	std::vector<int> open_fds;

	int open_node()
	{
		int fd = Host::gpu_node_open();
		if (fd >= 0)
			open_fds.push_back(fd);
		return fd;
	}

	void close_node(int fd)
	{
		EXPECT_TRUE(Host::gpu_node_close(fd));
		open_fds.erase(std::remove(open_fds.begin(), open_fds.end(), fd), open_fds.end());
	}

	void TearDown() override
	{
		Gpu_service::TearDown();
		for (int fd : open_fds)
			Host::gpu_node_close(fd);
	}

	static unsigned long inode(int fd)
	{
		struct stat st;
		EXPECT_EQ(::fstat(fd, &st), 0);
		return st.st_ino;
	}

	/* Waits until the thread (its id once it is set) sleeps in a read of
	 * the descriptor, as the kernel shows it; false after 10 s without. */
	static bool waits_in_read(std::atomic<pid_t> const &tid, int fd)
	{
		for (int i = 0; i < 10000; i++) {
			if (tid != 0 && in_read(tid, fd))
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}

	/* Whether the thread is in the read system call on the descriptor. */
	static bool in_read(pid_t tid, int fd)
	{
		std::string const path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
		std::FILE *f = std::fopen(path.c_str(), "r");
		if (!f)
			return false;
		long number = -1;
		unsigned long first = 0;
		int const fields = std::fscanf(f, "%ld %lx", &number, &first);
		std::fclose(f);
		return fields == 2 && number == SYS_read && first == static_cast<unsigned long>(fd);
	}

	/* Whether a byte is ready without blocking. */
	static bool readable(int fd)
	{
		struct pollfd p = {fd, POLLIN, 0};
		return ::poll(&p, 1, 0) == 1;
	}
};

TEST_F(Node, open_gives_descriptors_whose_inodes_find_their_sessions)
{
	int a = open_node(), b = open_node();
	ASSERT_GE(a, 0);
	ASSERT_GE(b, 0);
	EXPECT_NE(inode(a), inode(b));
	Gpu::Connection *ca = vfs_gpu_connection(inode(a)).get();
	Gpu::Connection *cb = vfs_gpu_connection(inode(b)).get();
	ASSERT_NE(ca, nullptr);
	ASSERT_NE(cb, nullptr);
	EXPECT_NE(ca, cb);
	EXPECT_EQ(Test_gpu::session(*ca).fd, a);
	EXPECT_EQ(Test_gpu::node_session(b)->id, Test_gpu::session(*cb).id);
	EXPECT_EQ(Test_gpu::session(*ca).label, "/dev/gpu");
	ASSERT_NE(ca->info(), nullptr);
	EXPECT_EQ(ca->info()->chip_id, 0x9A49);
}

TEST_F(Node, closing_ends_the_session)
{
	int fd = open_node();
	ASSERT_GE(fd, 0);
	unsigned long const ino = inode(fd);
	std::uint64_t const id = Test_gpu::node_session(fd)->id;
	std::uint64_t const ram_used = Test_gpu::budget().ram_used;
	close_node(fd);
	EXPECT_EQ(vfs_gpu_connection(ino), nullptr);
	EXPECT_FALSE(Test_gpu::node_session(fd).has_value());
	for (auto const &s : Test_gpu::sessions())
		EXPECT_NE(s.id, id);
	EXPECT_EQ(Test_gpu::budget().ram_used, ram_used - Gpu::Node_plugin::initial_ram_quota);
	/* the descriptor is gone: a read answers EBADF */
	char byte;
	errno = 0;
	EXPECT_EQ(::read(fd, &byte, 1), -1);
	EXPECT_EQ(errno, EBADF);
}

TEST_F(Node, other_descriptors_are_no_nodes)
{
	int fds[2];
	ASSERT_EQ(::pipe(fds), 0);
	EXPECT_FALSE(Host::gpu_node_close(fds[0]));
	EXPECT_EQ(vfs_gpu_connection(inode(fds[0])), nullptr);
	EXPECT_FALSE(Test_gpu::node_session(fds[0]).has_value());
	::close(fds[0]);
	::close(fds[1]);
	EXPECT_EQ(vfs_gpu_connection(0), nullptr);
}

TEST_F(Node, a_node_closed_behind_the_plugins_back_is_found_no_more)
{
	int const fd = open_node();
	ASSERT_GE(fd, 0);
	unsigned long const ino = inode(fd);
	ASSERT_NE(vfs_gpu_connection(ino), nullptr);
	/* a copy keeps the pipe and its inode alive; the node's number is gone */
	int const copy = ::dup(fd);
	ASSERT_GE(copy, 0);
	::close(fd);
	ASSERT_EQ(inode(copy), ino);
	EXPECT_EQ(vfs_gpu_connection(ino), nullptr) << "a stale node is forgotten";
	EXPECT_FALSE(Test_gpu::node_session(fd).has_value());
	EXPECT_FALSE(Test_gpu::node_session(copy).has_value());
	::close(copy);
	EXPECT_FALSE(Host::gpu_node_close(fd)) << "a stale node is no node to close";
	open_fds.clear();
}

TEST_F(Node, node_follows_the_setting)
{
	struct stat st;
	ASSERT_EQ(Host::gpu_node_stat(&st), 0);
	EXPECT_TRUE(S_ISCHR(st.st_mode));
	EXPECT_EQ(st.st_mode & 0777, 0666u);
	EXPECT_EQ(st.st_uid, 0u);
	EXPECT_TRUE(Host::gpu_node_offered());

	Test_gpu::set_dev_gpu(false);
	EXPECT_FALSE(Host::gpu_node_offered());
	EXPECT_FALSE(Test_gpu::dev_gpu());
	errno = 0;
	EXPECT_EQ(Host::gpu_node_stat(&st), -1);
	EXPECT_EQ(errno, ENOENT);
	errno = 0;
	EXPECT_EQ(open_node(), -1);
	EXPECT_EQ(errno, ENOENT);

	Test_gpu::reset();
	EXPECT_TRUE(Host::gpu_node_offered());
}

TEST_F(Node, open_that_the_budget_refuses_fails_with_enomem)
{
	std::size_t const live = Test_gpu::sessions().size();
	Test_gpu::set_ram_budget(Test_gpu::budget().ram_used);
	errno = 0;
	EXPECT_EQ(open_node(), -1);
	EXPECT_EQ(errno, ENOMEM);
	EXPECT_EQ(Test_gpu::sessions().size(), live);
}

TEST_F(Node, environment_is_the_processs)
{
	EXPECT_EQ(&vfs_gpu_env(), &Host::env());
}

TEST_F(Node, information_block_attachment_can_be_left_out)
{
	Test_gpu::set_node_info_attached(false);
	int fd = open_node();
	ASSERT_GE(fd, 0);
	Gpu::Connection *gpu = vfs_gpu_connection(inode(fd)).get();
	ASSERT_NE(gpu, nullptr);
	EXPECT_EQ(gpu->info(), nullptr);
}

class Node_completion : public Node
{
protected:
	int fd = -1;
	Gpu::Connection *gpu = nullptr;
	std::unique_ptr<Cpu_vram> batch, target;

	void SetUp() override
	{
		Node::SetUp();
		fd = open_node();
		ASSERT_GE(fd, 0);
		gpu = vfs_gpu_connection(inode(fd)).get();
		ASSERT_NE(gpu, nullptr);
		gpu->upgrade_ram(4 << 20);
		batch = std::make_unique<Cpu_vram>(env, *gpu, 1, 4096);
		target = std::make_unique<Cpu_vram>(env, *gpu, 2, 4096);
		gpu->map_gpu(2, 4096, 0, 0x200000);
		gpu->map_gpu(1, 4096, 0, 0x100000);
		batch->put(0, Batch().store(0x200000, 0x600d).end());
	}

	void TearDown() override
	{
		batch.reset();
		target.reset();
		Node::TearDown();
	}
};

TEST_F(Node_completion, each_completion_writes_one_byte)
{
	EXPECT_FALSE(readable(fd));
	for (int i = 0; i < 3; i++)
		gpu->execute(1, 0);
	Test_gpu::wait_idle();
	char bytes[4];
	ASSERT_TRUE(readable(fd));
	EXPECT_EQ(::read(fd, bytes, sizeof(bytes)), 3);
	EXPECT_FALSE(readable(fd));
}

TEST_F(Node_completion, the_completion_query_waits_for_a_batch_just_handed_to_the_engine)
{
	/* each batch takes 2 ms, far less than the wait; a busy host may
	 * still be later than the wait now and then */
	Test_gpu::set_engine_delay(std::chrono::milliseconds(2));
	Host::Settings::set_gpu_complete_spin_us(10000);
	int seen = 0;
	for (int i = 0; i < 5; i++) {
		Gpu::Sequence_number const seqno = gpu->execute(1, 0);
		seen += gpu->complete(seqno);
		Test_gpu::wait_idle();
	}
	EXPECT_GE(seen, 1) << "the first query waited for the batch";

	Host::Settings::set_gpu_complete_spin_us(0);
	Test_gpu::set_engine_delay(std::chrono::milliseconds(50));
	EXPECT_FALSE(gpu->complete(gpu->execute(1, 0))) << "no wait with the setting 0";
	Host::Settings::set_gpu_complete_spin_us(10000);
	EXPECT_FALSE(gpu->complete(gpu->execute(1, 0) + 1)) << "nothing handed over to wait for";
	Host::Settings::reset();
}

TEST_F(Node_completion, unread_completion_bytes_stay_few_and_a_later_reader_is_woken_by_its_own)
{
	/* a client that sees every completion by asking reads no byte */
	for (int i = 0; i < 40; i++) {
		Gpu::Sequence_number const seqno = gpu->execute(1, 0);
		while (!gpu->complete(seqno))
			std::this_thread::yield();
	}
	Test_gpu::wait_idle();
	int unread = 0;
	ASSERT_EQ(::ioctl(fd, FIONREAD, &unread), 0);
	EXPECT_GE(unread, 1);
	EXPECT_LE(unread, Gpu::Host_session::max_unread_signals);

	/* the few stale bytes are read at once; the next read sleeps until
	 * the batch completes */
	char bytes[64];
	ASSERT_EQ(::read(fd, bytes, sizeof(bytes)), unread);
	Test_gpu::set_engine_delay(std::chrono::milliseconds(50));
	Gpu::Sequence_number const seqno = gpu->execute(1, 0);
	ASSERT_EQ(::read(fd, bytes, 1), 1);
	EXPECT_TRUE(gpu->complete(seqno));
}

TEST_F(Node_completion, read_blocks_until_the_engine_ran_the_batch)
{
	Test_gpu::set_engine_delay(std::chrono::milliseconds(100));
	Gpu::Sequence_number seqno = gpu->execute(1, 0);
	char byte;
	ASSERT_EQ(::read(fd, &byte, 1), 1);
	/* the byte came after the batch ran and completed */
	EXPECT_TRUE(gpu->complete(seqno));
	EXPECT_EQ(gpu->info()->last_completed_seqno(), seqno);
	EXPECT_EQ(target->dword(0), 0x600du);
}

TEST_F(Node_completion, faulting_batch_still_signals)
{
	batch->put(0, Batch().put({0xdeadbeef}));
	Gpu::Sequence_number seqno = gpu->execute(1, 0);
	char byte;
	ASSERT_EQ(::read(fd, &byte, 1), 1);
	EXPECT_TRUE(gpu->complete(seqno));
	EXPECT_EQ(Test_gpu::node_session(fd)->faults.size(), 1u);
}

TEST_F(Node_completion, many_unread_completions_never_stall_the_engine)
{
	/* more completions than a pipe holds bytes, none read */
	Gpu::Sequence_number last = 0;
	batch->put(0, Batch().end());
	for (int i = 0; i < 70000; i++)
		last = gpu->execute(1, 0);
	Test_gpu::wait_idle();
	EXPECT_TRUE(gpu->complete(last));
	char byte;
	EXPECT_EQ(::read(fd, &byte, 1), 1);
}

TEST_F(Node_completion, closing_with_batches_outstanding_is_safe)
{
	Test_gpu::set_engine_delay(std::chrono::milliseconds(20));
	for (int i = 0; i < 5; i++)
		gpu->execute(1, 0);
	batch.reset();
	target.reset();
	close_node(fd);
	Test_gpu::wait_idle(); /* the engine finishes without writing to the pipe */
	EXPECT_FALSE(Test_gpu::node_session(fd).has_value());
}

TEST_F(Node_completion, closing_wakes_a_reader_that_waits_for_a_completion)
{
	/* the reader waits on a copy of the descriptor, so closing the node
	 * never pulls the number from under it, and the node is closed only
	 * once the reader is known to wait in read: ending the session must
	 * wake it with the end of the file */
	int const copy = ::dup(fd);
	ASSERT_GE(copy, 0);
	std::atomic<pid_t> reader_tid{0};
	std::atomic<ssize_t> got{1};
	std::atomic<int> error{0};
	std::thread reader([&] {
		reader_tid = static_cast<pid_t>(::syscall(SYS_gettid));
		char byte;
		ssize_t const n = ::read(copy, &byte, 1);
		error = n < 0 ? errno : 0;
		got = n;
	});
	bool const waiting = waits_in_read(reader_tid, copy);
	EXPECT_TRUE(waiting) << "the reader never blocked in read";
	batch.reset();
	target.reset();
	close_node(fd);
	reader.join();
	::close(copy);
	EXPECT_EQ(got.load(), 0) << "errno " << error.load();
}

TEST_F(Node_completion, pipe_closed_behind_the_plugins_back_does_not_stop_the_process)
{
	Test_gpu::set_engine_delay(std::chrono::milliseconds(20));
	gpu->execute(1, 0);
	::close(fd); /* the reader is gone, the session lives on */
	Test_gpu::wait_idle();
	EXPECT_TRUE(gpu->complete(1));
	EXPECT_FALSE(Host::gpu_node_close(fd)) << "the number is no node now";
	open_fds.clear();
}

TEST_F(Node, facade_close_of_a_node_closed_behind_the_plugins_back_fails_with_EBADF)
{
	int const fd = open_node();
	ASSERT_GE(fd, 0);
	ASSERT_EQ(::close(fd), 0); /* behind the plugin's back */
	errno = 0;
	EXPECT_EQ(orvane_libc_close(fd), -1);
	EXPECT_EQ(errno, EBADF);
	errno = 0;
	EXPECT_EQ(orvane_libc_close(fd), -1) << "and the node is forgotten";
	EXPECT_EQ(errno, EBADF);
	open_fds.clear();
}

TEST_F(Node, facade_close_of_a_node_whose_number_names_another_file_now_closes_that_file)
{
	int const fd = open_node();
	ASSERT_GE(fd, 0);
	int const other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
	ASSERT_GE(other, 0);
	ASSERT_EQ(::dup2(other, fd), fd);
	::close(other);
	EXPECT_EQ(orvane_libc_close(fd), 0);
	EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the number stayed open";
	open_fds.clear();
}

} // namespace
} // namespace Gpu_test
