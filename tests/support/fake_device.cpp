/* The scripted fake device and the backend entry points it serves. */
#include "fake_device.h"

#include <sys/mman.h>

#include <cerrno>

#include "zil_backend.h"
#include "zil_ioctl.h"

namespace Zil::Test
{

namespace
{

// Answers the backend entry points from a script and logs each call, so that C API tests run
// without a backend. The extern "C" functions at the end find the one live Fake_device through
// this pointer, which its constructor sets and its destructor clears. An ioctl goes through
// serve(), which picks a handler, runs it, logs the record before and after, and turns the answer
// into a result and errno. The other entry points log their call and use one optional handler
// each.
Fake_device *current_device;

// Script and log are keyed by the low byte alone, so 0xC010640C and 0x0C both name request 12.
unsigned number_of(unsigned long nr)
{
	return static_cast<unsigned>(nr & 0xFF);
}

std::vector<std::uint8_t> bytes_of(void const *arg, unsigned long code)
{
	std::size_t size = ZIL_IOC_SIZE(code);
	if (!arg || !size)
		return {};
	auto const *p = static_cast<std::uint8_t const *>(arg);
	return std::vector<std::uint8_t>(p, p + size);
}

} // namespace

Fake_device::Fake_device()
{
	// Throwing here leaves the first device registered, because the destructor of an object whose
	// constructor threw never runs.
	if (current_device)
		throw std::logic_error("only one Fake_device at a time");
	current_device = this;
}

Fake_device::~Fake_device()
{
	current_device = nullptr;
}

Fake_device *Fake_device::current()
{
	return current_device;
}

Fake_device &Fake_device::on(unsigned long nr, Handler handler)
{
	std::lock_guard guard(_mutex);
	_by_number[number_of(nr)] = std::move(handler);
	return *this;
}

Fake_device &Fake_device::once(unsigned long nr, Handler handler)
{
	std::lock_guard guard(_mutex);
	_queued[number_of(nr)].push_back(std::move(handler));
	return *this;
}

Fake_device &Fake_device::on_call(std::size_t index, Handler handler)
{
	std::lock_guard guard(_mutex);
	_by_index[index] = std::move(handler);
	return *this;
}

Fake_device &Fake_device::otherwise(Handler handler)
{
	std::lock_guard guard(_mutex);
	_otherwise = std::move(handler);
	return *this;
}

Fake_device &Fake_device::fail_times(unsigned long nr, unsigned n, int err)
{
	for (unsigned i = 0; i < n; i++)
		once(nr, failure(err));
	return *this;
}

Handler Fake_device::success(int result)
{
	return [result](Incoming_request &) { return result; };
}

Handler Fake_device::failure(int err)
{
	return [err](Incoming_request &) { return -err; };
}

Handler Fake_device::patch(std::size_t offset, std::vector<std::uint8_t> bytes)
{
	return [offset, bytes](Incoming_request &call) {
		// A patch may end exactly at the record's end: 8 bytes at offset 8 fit a 16-byte record,
		// at offset 9 they throw.
		if (!call.arg || offset + bytes.size() > ZIL_IOC_SIZE(call.code))
			throw std::logic_error("patch outside the record");
		std::memcpy(static_cast<std::uint8_t *>(call.arg) + offset, bytes.data(),
		            bytes.size());
		return 0;
	};
}

std::vector<Request> Fake_device::requests_of(unsigned long nr) const
{
	std::vector<Request> found;
	for (auto const &r : _requests)
		if (r.nr() == number_of(nr))
			found.push_back(r);
	return found;
}

std::size_t Fake_device::count(unsigned long nr) const
{
	std::size_t n = 0;
	for (auto const &r : _requests)
		n += r.nr() == number_of(nr);
	return n;
}

Request const &Fake_device::last() const
{
	if (_requests.empty())
		throw std::logic_error("no request was made");
	return _requests.back();
}

// One-shot handlers are moved out and removed, standing ones copied, so a running handler may
// change the script without destroying itself. A request taken by on_call leaves the once queue
// untouched for the next one.
Handler Fake_device::_pick(unsigned nr, std::size_t index)
{
	if (auto it = _by_index.find(index); it != _by_index.end()) {
		Handler h = std::move(it->second);
		_by_index.erase(it);
		return h;
	}
	if (auto it = _queued.find(nr); it != _queued.end() && !it->second.empty()) {
		Handler h = std::move(it->second.front());
		it->second.pop_front();
		return h;
	}
	if (auto it = _by_number.find(nr); it != _by_number.end())
		return it->second;
	return _otherwise;
}

int Fake_device::serve(int fd, unsigned long code, void *arg)
{
	// The mutex is recursive, so a handler can call on() or once(), or issue another request, on
	// the same thread.
	std::lock_guard guard(_mutex);

	// Index and per-number count advance before the handler runs, and clear_log() resets neither.
	// A request nested in a handler gets a higher index but is logged first.
	Request request{_next_index++, fd, code, arg, bytes_of(arg, code), {}, 0, 0};
	unsigned nr = request.nr();
	Incoming_request call{fd, code, arg, request.index, _served[nr]++};

	Handler handler = _pick(nr, request.index);
	int answer = handler ? handler(call) : 0;

	request.after = bytes_of(arg, code);
	request.result = answer < 0 ? -1 : answer;
	request.error = answer < 0 ? -answer : 0;
	_requests.push_back(std::move(request));

	// errno is set last, so that nothing done for the log can overwrite it.
	if (answer < 0) {
		errno = -answer;
		return -1;
	}
	return answer;
}

} // namespace Zil::Test

using Zil::Test::Fake_device;

extern "C" {

int orvane_ioctl(int fd, unsigned long request, void *arg)
{
	Fake_device *dev = Fake_device::current();
	if (!dev) {
		errno = EIO;
		return -1;
	}
	return dev->serve(fd, request, arg);
}

void *zil_mmap(void *address, size_t length, int prot, int flags, int fd, off_t offset)
{
	Fake_device *dev = Fake_device::current();
	Zil::Test::Mmap_call call{address, length, prot, flags, fd, offset};
	if (dev) {
		dev->mmaps.push_back(call);
		// The handler's result goes back unchanged, so a handler that fails must set errno itself.
		if (dev->mmap_handler)
			return dev->mmap_handler(call);
	}
	errno = EINVAL;
	return MAP_FAILED;
}

int zil_munmap(void *address, size_t length)
{
	Fake_device *dev = Fake_device::current();
	if (!dev) {
		errno = EIO;
		return -1;
	}
	Zil::Test::Munmap_call call{address, length};
	dev->munmaps.push_back(call);
	return dev->munmap_handler ? dev->munmap_handler(call) : 0;
}

int zil_lseek(int fd, off_t offset, int whence)
{
	Fake_device *dev = Fake_device::current();
	if (!dev) {
		errno = EIO;
		return -1;
	}
	Zil::Test::Lseek_call call{fd, offset, whence};
	dev->lseeks.push_back(call);
	if (dev->lseek_handler)
		return dev->lseek_handler(call);
	errno = EINVAL;
	return -1;
}

void zil_unmap_ppgtt(unsigned int handle)
{
	if (Fake_device *dev = Fake_device::current())
		dev->unmapped_ppgtt.push_back(handle);
}

int orvane_zilGetPciDevice(int fd, uint32_t flags, struct _zilDevice *device)
{
	Fake_device *dev = Fake_device::current();
	if (!dev)
		return -1;
	Zil::Test::Pci_call call{fd, flags, device};
	dev->pci_calls.push_back(call);
	// Errors come back as the negative return value here; errno is left alone.
	return dev->pci_handler ? dev->pci_handler(call) : -ENODEV;
}

} /* extern "C" */
