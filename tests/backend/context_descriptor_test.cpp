/*
 * A context's /dev/gpu descriptor number closed behind the library's back:
 * with a low descriptor limit the platform's numbers are low too, but never
 * the exported buffer's number (44), which the client closes as a matter
 * of course. A low number that the client closes may come back for the
 * next context; both contexts keep their sessions, execute correctly, and
 * destroying either leaves the other working.
 */
#include <fcntl.h>
#include <sys/resource.h>

#include "context_fixture.h"

using namespace Zil::Test;
namespace Test_gpu = Orvane::Host::Test_gpu;

namespace
{

constexpr int export_fd = 44;

} // namespace

/* 44 is the lowest free descriptor number and the host refuses numbers at
 * the descriptor floor, so the next /dev/gpu descriptor would be 44 but for
 * the platform's rule: it is the next free one, 46 (45 and 46 are the
 * pipe's, 44 moves on). */
class Context_descriptor : public Context_test
{
	std::vector<int> _fillers{};
	rlimit _limit{};

protected:
	void SetUp() override
	{
		Context_test::SetUp();
		ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &_limit), 0);
		ASSERT_EQ(::fcntl(export_fd, F_GETFD), -1) << "44 is free";
		int const null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
		ASSERT_GE(null, 0);
		for (int n = 0; n < export_fd; n++)
			if (::fcntl(n, F_GETFD) == -1 && ::dup2(null, n) == n)
				_fillers.push_back(n);
		if (null < export_fd)
			_fillers.push_back(null);
		else
			::close(null);
		rlimit low = _limit;
		low.rlim_cur = 64; /* below the floor of the platform's descriptors */
		ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
	}

	void TearDown() override
	{
		::setrlimit(RLIMIT_NOFILE, &_limit);
		for (int n : _fillers)
			::close(n);
		Context_test::TearDown();
	}

	/* A store of value into target at 0x10000, run in the context and seen
	 * through the target's CPU mapping. */
	void stores(std::uint32_t ctx, std::uint32_t target, std::uint32_t value)
	{
		std::uint32_t const batch = batch_buffer(Batch().store(0x10000, value).end());
		ASSERT_EQ(execute(ctx, {{target, 0x10000}, {batch, 0x20000}}), 0)
		        << "context " << ctx << ", errno " << errno;
		EXPECT_EQ(dword(target, 0), value) << "context " << ctx;
		close(batch);
	}

	/* Context 1 gets a low number, not 44; the client exports a buffer
	 * (44), imports it and closes 44 and the context's number; context 2
	 * gets that number again. */
	void two_contexts_on_one_number(std::uint32_t &first, std::uint32_t &second)
	{
		first = context_create();
		ASSERT_NE(first, 0u);
		reused = session_of(first).fd;
		ASSERT_GE(reused, 0);
		ASSERT_LT(reused, 64) << "a low number under the low limit";
		ASSERT_NE(reused, export_fd) << "never the exported buffer's number";

		std::uint32_t const shared = create(4096);
		zil_prime_handle exported{shared, 0, -1};
		ASSERT_EQ(request(ZIL_IOCTL_PRIME_HANDLE_TO_FD, &exported), 0);
		ASSERT_EQ(exported.fd, export_fd);
		zil_prime_handle imported{0, 0, exported.fd};
		ASSERT_EQ(request(ZIL_IOCTL_PRIME_FD_TO_HANDLE, &imported), 0);
		EXPECT_EQ(imported.handle, shared);
		EXPECT_EQ(::fcntl(exported.fd, F_GETFD), -1) << "nothing of the platform's is on 44";
		::close(exported.fd);
		ASSERT_EQ(::close(reused), 0); /* behind the library's back */

		/* 44 taken by the client meanwhile: the pipe's read end gets the
		 * lowest free number, the one closed */
		ASSERT_EQ(::open("/dev/null", O_RDONLY | O_CLOEXEC), export_fd) << "the lowest free";
		second = context_create();
		::close(export_fd);
		ASSERT_NE(second, 0u);
		ASSERT_EQ(session_of(second).fd, reused) << "the number came back";
	}

	int reused = -1;
};

TEST_F(Context_descriptor, both_contexts_on_a_reused_number_execute_and_either_may_go_first)
{
	struct Case {
		char const *what;
		bool destroy_first;
	};
	Case const cases[] = {{"the first context goes", true}, {"the second context goes", false}};
	for (Case const &c : cases) {
		SCOPED_TRACE(c.what);
		std::uint32_t first = 0, second = 0;
		ASSERT_NO_FATAL_FAILURE(two_contexts_on_one_number(first, second));
		std::uint32_t const a = create(4096), b = create(4096);

		ASSERT_NO_FATAL_FAILURE(stores(first, a, 0x1111));
		ASSERT_NO_FATAL_FAILURE(stores(second, b, 0x2222));
		ASSERT_NO_FATAL_FAILURE(stores(first, a, 0x1112));
		EXPECT_EQ(dword(b, 0), 0x2222u) << "each context wrote its own target";

		std::uint32_t const going = c.destroy_first ? first : second;
		std::uint32_t const staying = c.destroy_first ? second : first;
		std::uint32_t const target = c.destroy_first ? b : a;
		EXPECT_EQ(context_destroy(going), 0);
		EXPECT_FALSE(session_alive(going)) << "its session ends with it";
		ASSERT_TRUE(session_alive(staying));
		ASSERT_NO_FATAL_FAILURE(stores(staying, target, 0x3333));
		if (staying == second) {
			EXPECT_EQ(session_of(second).fd, reused) << "its number was not closed for it";
		}

		EXPECT_EQ(context_destroy(staying), 0);
		EXPECT_FALSE(session_alive(staying));
		EXPECT_EQ(::fcntl(reused, F_GETFD), -1) << "the number closed with its context";
		close(a);
		close(b);
	}
}
