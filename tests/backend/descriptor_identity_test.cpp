/*
 * The platform's descriptors are known by the files they name, not by
 * their numbers: a client that puts a file of its own on one of them (by
 * dup2) never has the platform write to it, map it or close it. A request
 * that would write or map through such a number fails with a definite
 * errno before anything is submitted or mapped; CONTEXT_DESTROY still
 * succeeds and leaves the number open. And when descriptors run out the
 * requests say EMFILE, not ENOMEM.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "context_fixture.h"
#include "host/memory/dataspace_object.h"
#include "orvane/libc.h"

using namespace Zil::Test;
using Orvane::Host::Test_log::Capture;
namespace Test_gpu = Orvane::Host::Test_gpu;

namespace
{

bool is_open(int fd)
{
	return ::fcntl(fd, F_GETFD) != -1;
}

/* The write end of the pipe whose read end is read_fd, -1 if none. */
int write_end_of(int read_fd)
{
	struct stat r = {};
	if (::fstat(read_fd, &r) != 0)
		return -1;
	for (int fd = 0; fd < 4096; fd++) {
		struct stat st = {};
		if (fd != read_fd && ::fstat(fd, &st) == 0 && st.st_ino == r.st_ino &&
		    st.st_dev == r.st_dev && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY)
			return fd;
	}
	return -1;
}

/* A file of the client's own, put on a number of the platform's. */
class Client_file
{
	std::string _path;
	int _number;
	struct stat _st {};

public:
	Client_file(std::string const &dir, int number) : _path(dir + "/client"), _number(number)
	{
		int const fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
		if (fd >= 0 && ::dup2(fd, number) == number)
			::fstat(number, &_st);
		if (fd >= 0 && fd != number)
			::close(fd);
	}
	/* through the facade, as the client's code would: a stale node the
	 * plugin kept for the number is forgotten */
	~Client_file() { orvane_libc_close(_number); }

	/* whether the number is still open on the client's file */
	bool still_there() const
	{
		struct stat st = {};
		return ::fstat(_number, &st) == 0 && st.st_ino == _st.st_ino &&
		       st.st_dev == _st.st_dev;
	}

	off_t size() const
	{
		struct stat st = {};
		return ::stat(_path.c_str(), &st) == 0 ? st.st_size : -1;
	}
};

} // namespace

class Descriptor_identity : public Context_in_use
{
};

TEST_F(Descriptor_identity, a_client_file_on_the_completion_pipe_fails_the_execution_before_it_is_submitted)
{
	int const write_end = write_end_of(session_of(ctx).fd);
	ASSERT_GE(write_end, 0);
	std::uint32_t const target = create(4096);
	std::uint32_t const batch = batch_buffer(Batch().store(0x10000, 0x600D).end());
	Client_file client(vfs_root.path(), write_end);
	ASSERT_TRUE(client.still_there());

	Gpu::Sequence_number const submitted = session_of(ctx).submitted;
	errno = 0;
	EXPECT_EQ(execute(ctx, {{target, 0x10000}, {batch, 0x20000}}), -1);
	EXPECT_EQ(errno, EBADF);
	Test_gpu::wait_idle();
	EXPECT_EQ(session_of(ctx).submitted, submitted) << "nothing was submitted";
	EXPECT_EQ(dword(target, 0), 0u) << "nothing ran";
	EXPECT_EQ(client.size(), 0) << "a completion byte went into the client's file";

	EXPECT_EQ(context_destroy(ctx), 0);
	EXPECT_TRUE(client.still_there()) << "the session's end closed the client's file";
	ctx = 0;
}

TEST_F(Descriptor_identity, a_client_file_on_the_context_descriptor_is_left_open_by_CONTEXT_DESTROY)
{
	Client_file client(vfs_root.path(), session_of(ctx).fd);
	ASSERT_TRUE(client.still_there());
	EXPECT_EQ(context_destroy(ctx), 0);
	EXPECT_TRUE(client.still_there());
	ctx = 0;
}

TEST_F(Descriptor_identity, a_client_file_on_a_chunks_memory_file_is_never_mapped_as_VRAM)
{
	std::uint32_t const handle = create(4096);
	Orvane::Host::Dataspace_object *const chunk =
	        Orvane::Host::dataspace_object(vram_of(handle).cap);
	ASSERT_NE(chunk, nullptr);
	int const number = chunk->fd();
	ASSERT_GE(number, 0);
	Client_file client(vfs_root.path(), number);
	ASSERT_TRUE(client.still_there());

	zil_i915_gem_mmap arg{};
	arg.handle = handle;
	errno = 0;
	{
		Capture quiet;
		EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_MMAP, &arg), -1);
	}
	EXPECT_NE(errno, 0);
	EXPECT_EQ(arg.addr_ptr, 0u) << "an address was handed out";
	EXPECT_EQ(client.size(), 0);

	/* the backend goes with its chunks: the client's number stays */
	{
		Capture quiet;
		zil_init();
	}
	EXPECT_TRUE(client.still_there()) << "the chunk's end closed the client's file";
}

namespace
{

/* The descriptor limit set so that exactly 'free' numbers are left, the
 * holes below the highest open number filled; all given back after. */
class Free_descriptors
{
	struct rlimit _saved {};
	std::vector<int> _fillers;

public:
	explicit Free_descriptors(int free)
	{
		::getrlimit(RLIMIT_NOFILE, &_saved);
		int highest = 0;
		for (int fd = 0; fd < 65536; fd++)
			if (is_open(fd))
				highest = fd;
		int const null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
		for (int fd = 0; fd < highest; fd++)
			if (!is_open(fd) && ::dup2(null, fd) == fd)
				_fillers.push_back(fd);
		_fillers.push_back(null); /* a hole itself */
		struct rlimit limit = _saved;
		limit.rlim_cur = rlim_t(highest + 1 + free);
		::setrlimit(RLIMIT_NOFILE, &limit);
	}
	~Free_descriptors()
	{
		::setrlimit(RLIMIT_NOFILE, &_saved);
		for (int fd : _fillers)
			::close(fd);
	}
	Free_descriptors(Free_descriptors const &) = delete;
	Free_descriptors &operator=(Free_descriptors const &) = delete;
};

} // namespace

TEST_F(Descriptor_identity, running_out_of_descriptors_is_EMFILE_not_ENOMEM)
{
	/* once with descriptors first: the undefined-behaviour sanitizer's
	 * first check of an object's type needs a pipe of its own */
	ASSERT_NE(create(32ull << 20), 0u);
	{
		/* the pipe takes both: none is left for the session's memory */
		Free_descriptors limit(2);
		zil_i915_gem_context_create arg{};
		Capture quiet;
		errno = 0;
		EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &arg), -1);
		EXPECT_EQ(errno, EMFILE) << std::strerror(errno);
	}
	{
		/* a buffer that needs a chunk of its own: no descriptor for it */
		Free_descriptors limit(0);
		zil_i915_gem_create arg{32ull << 20, 0, 0};
		Capture quiet;
		errno = 0;
		EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CREATE, &arg), -1);
		EXPECT_EQ(errno, EMFILE) << std::strerror(errno);
		EXPECT_EQ(arg.handle, 0u);
	}
	EXPECT_NE(create(32ull << 20), 0u) << "with descriptors again it works";
}
