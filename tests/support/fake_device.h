/*
 * Scripted fake device: stands in for the backend entry points of
 * zil_backend.h in C API tests. Link zil_test_support instead of the
 * backend; orvane_ioctl, zil_mmap, zil_munmap, zil_lseek, zil_unmap_ppgtt
 * and orvane_zilGetPciDevice are then served by the Fake_device that the
 * test has alive (at most one at a time). Without one, orvane_ioctl fails
 * with EIO as the backend does before it is initialised.
 *
 * Every request is recorded: descriptor, code, argument pointer, the record
 * bytes as sent and as returned (ZIL_IOC_SIZE(code) bytes, none for a null
 * argument), the result and the errno given back. A request's record must
 * hold at least the size its code names.
 *
 * Answers come from the script. A handler gets the Incoming_request (the
 * request in progress) and returns the result: a value >= 0 succeeds with
 * that value, -E fails with -1 and errno E. For each request the fake picks, in this order:
 *
 *   on_call(i, h)      the request with global index i (0 = first request)
 *   once(nr, h)        queued for the next requests of number nr, in order
 *   on(nr, h)          every request of number nr
 *   otherwise(h)       everything else; at first: succeed with 0, record
 *                      left as it is
 *
 * nr is a request number or a whole request code (its low byte is used).
 *
 *   Zil::Test::Fake_device dev;
 *   dev.on(ZIL_IOCTL_GET_CAP, dev.reply<zil_get_cap>([](zil_get_cap &r) {
 *           r.value = 1;
 *   }));
 *   dev.fail_times(ZIL_IOCTL_VERSION, 3, EINTR);     // then on()/otherwise
 *   dev.on(ZIL_IOCTL_GET_UNIQUE, [](Zil::Test::Incoming_request &c) {
 *           c.record<zil_unique>().unique_len = c.nth == 0 ? 4 : 9;
 *           return 0;
 *   });
 *   ...
 *   EXPECT_EQ(dev.last().code, 0xC010640Cu);
 *   auto sent = dev.last().sent<zil_get_cap>();
 */
#ifndef ZIL_TEST_FAKE_DEVICE_H
#define ZIL_TEST_FAKE_DEVICE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

struct _zilDevice;

namespace Zil::Test
{

/* A request in progress, as a handler sees it. */
struct Incoming_request {
	int fd;
	unsigned long code;
	void *arg;
	std::size_t index; /* among all requests since the device was made */
	std::size_t nth;   /* earlier requests of the same number */

	unsigned nr() const { return static_cast<unsigned>(code & 0xFF); }

	template <typename T> T &record() const
	{
		if (!arg)
			throw std::logic_error("request without a record");
		return *static_cast<T *>(arg);
	}
};

/* >= 0: success with that result; -E: failure with errno E. */
using Handler = std::function<int(Incoming_request &)>;

/* A request as it was served. */
struct Request {
	std::size_t index;
	int fd;
	unsigned long code;
	void *arg;
	std::vector<std::uint8_t> before; /* record bytes at entry */
	std::vector<std::uint8_t> after;  /* record bytes at return */
	int result;                       /* 0 or more, or -1 */
	int error;                        /* errno given back with -1, else 0 */

	unsigned nr() const { return static_cast<unsigned>(code & 0xFF); }

	/* The record as sent / as returned; the request must carry a T. */
	template <typename T> T sent() const { return as<T>(before); }
	template <typename T> T returned() const { return as<T>(after); }

private:
	template <typename T> static T as(std::vector<std::uint8_t> const &bytes)
	{
		if (bytes.size() < sizeof(T))
			throw std::logic_error("record shorter than the type asked for");
		T value;
		std::memcpy(&value, bytes.data(), sizeof(T));
		return value;
	}
};

struct Mmap_call {
	void *address;
	std::size_t length;
	int prot;
	int flags;
	int fd;
	off_t offset;
};

struct Munmap_call {
	void *address;
	std::size_t length;
};

struct Lseek_call {
	int fd;
	off_t offset;
	int whence;
};

struct Pci_call {
	int fd;
	std::uint32_t flags;
	_zilDevice *device;
};

class Fake_device
{
public:
	Fake_device();
	~Fake_device();
	Fake_device(Fake_device const &) = delete;
	Fake_device &operator=(Fake_device const &) = delete;

	/* The device that serves the entry points, or null. */
	static Fake_device *current();

	/* --- script --- */

	Fake_device &on(unsigned long nr, Handler handler);
	Fake_device &once(unsigned long nr, Handler handler);
	Fake_device &on_call(std::size_t index, Handler handler);
	Fake_device &otherwise(Handler handler);

	/* The next n requests of number nr fail with err (EINTR, EAGAIN...). */
	Fake_device &fail_times(unsigned long nr, unsigned n, int err);
	/* Every request of number nr fails with err. */
	Fake_device &fail(unsigned long nr, int err) { return on(nr, failure(err)); }

	/* Handler makers. */
	static Handler success(int result = 0);
	static Handler failure(int err);
	/* Writes bytes into the record at offset, then succeeds. */
	static Handler patch(std::size_t offset, std::vector<std::uint8_t> bytes);

	/* Lets fill change the record (a T), then succeeds. */
	template <typename T, typename F> static Handler reply(F fill)
	{
		return [fill](Incoming_request &call) {
			fill(call.template record<T>());
			return 0;
		};
	}

	/* --- what happened --- */

	std::vector<Request> const &requests() const { return _requests; }
	std::vector<Request> requests_of(unsigned long nr) const;
	std::size_t count(unsigned long nr) const;
	Request const &last() const;
	void clear_log() { _requests.clear(); }

	/* The other entry points: calls and answers. */
	std::vector<Mmap_call> mmaps;
	std::function<void *(Mmap_call const &)> mmap_handler; /* default: MAP_FAILED, EINVAL */
	std::vector<Munmap_call> munmaps;
	std::function<int(Munmap_call const &)> munmap_handler; /* default: 0 */
	std::vector<Lseek_call> lseeks;
	std::function<int(Lseek_call const &)> lseek_handler; /* default: -1, EINVAL */
	std::vector<unsigned> unmapped_ppgtt;
	std::vector<Pci_call> pci_calls;
	std::function<int(Pci_call const &)> pci_handler; /* default: -19 (ENODEV) */

	/* Entry used by orvane_ioctl. */
	int serve(int fd, unsigned long code, void *arg);

private:
	std::recursive_mutex _mutex;
	std::vector<Request> _requests;
	std::map<std::size_t, Handler> _by_index;
	std::map<unsigned, std::deque<Handler>> _queued;
	std::map<unsigned, Handler> _by_number;
	std::map<unsigned, std::size_t> _served;
	Handler _otherwise;
	std::size_t _next_index = 0;

	Handler _pick(unsigned nr, std::size_t index);
};

} // namespace Zil::Test

#endif
