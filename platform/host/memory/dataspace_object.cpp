/*
 * Host dataspaces over memory file descriptors.
 */
#include "host/memory/dataspace_object.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "orvane/errno_in_flight.h"
#include "orvane/exception.h"
#include "host/base/descriptor_floor.h"

namespace Orvane::Host
{

namespace
{

constexpr std::size_t page_size = 4096;

} // namespace

Dataspace_object::~Dataspace_object()
{
	// Only the host's own view goes here; mappings made elsewhere from the descriptor keep the
	// memory file alive after it is closed.
	if (_view)
		::munmap(_view, _size);
	_fd.close();
}

std::uint8_t *Dataspace_object::view()
{
	std::lock_guard<std::mutex> guard(_view_mutex);
	// A failed mapping is not remembered: the caller gets null and the next call tries again.
	if (!_view) {
		void *at = ::mmap(nullptr, _size, PROT_READ | PROT_WRITE, MAP_SHARED, fd(), 0);
		if (at != MAP_FAILED)
			_view = static_cast<std::uint8_t *>(at);
	}
	return _view;
}

Dataspace_capability alloc_dataspace(std::size_t size, char const *name)
{
	// Within 4095 of the largest value the rounding below would wrap around. Otherwise 5000
	// becomes 8192, and 0 stays 0.
	if (size > ~std::size_t(0) - (page_size - 1))
		throw Out_of_ram();
	std::size_t const rounded = (size + page_size - 1) & ~(page_size - 1);

	int fd = above_descriptor_floor(::memfd_create(name ? name : "orvane-ds", MFD_CLOEXEC));
	if (fd < 0 && (errno == EMFILE || errno == ENFILE))
		throw Errno_failure{errno};
	if (fd < 0)
		throw Out_of_ram();

	/* the file is sparse: its pages come into being on first touch */
	if (::ftruncate(fd, off_t(rounded)) != 0) {
		::close(fd);
		throw Out_of_ram();
	}

	std::shared_ptr<Dataspace_object> object;
	try {
		// Until the object exists nothing owns fd, so the handler closes it; afterwards the object
		// does.
		object = std::make_shared<Dataspace_object>(fd, rounded);
	} catch (...) {
		::close(fd);
		throw Out_of_ram();
	}
	return Dataspace_capability(Native_capability(std::move(object)));
}

Dataspace_object *dataspace_object(Native_capability const &cap)
{
	// The cast gives null for a null pointer and for an object of another type. The result does
	// not keep the object alive, so the caller has to hold the capability while using it.
	return dynamic_cast<Dataspace_object *>(cap.object());
}

} // namespace Orvane::Host

namespace Orvane
{

std::size_t dataspace_size(Dataspace_capability const &ds)
{
	Host::Dataspace_object const *object = Host::dataspace_object(ds);
	return object ? object->size() : 0;
}

bool clear_dataspace(Dataspace_capability const &ds, std::size_t offset, std::size_t size,
                     Dataspace_clear how)
{
	Host::Dataspace_object *object = Host::dataspace_object(ds);
	// The last test subtracts, since offset + size could overflow: in 16384 bytes, offset 12288
	// allows a size of at most 4096.
	if (!object || offset % Host::page_size || size % Host::page_size ||
	    offset > object->size() || size > object->size() - offset)
		return false;
	// Comes before both ways of clearing, as fallocate rejects a length of 0.
	if (size == 0)
		return true;

	if (how == Dataspace_clear::RELEASE)
		/* a hole in the memory file: its pages go back to the host and
		 * read as zero through every mapping */
		return ::fallocate(object->fd(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
		                   off_t(offset), off_t(size)) == 0;

	std::uint8_t *const view = object->view();
	if (!view)
		return false;
	std::memset(view + offset, 0, size);
	return true;
}

} // namespace Orvane
