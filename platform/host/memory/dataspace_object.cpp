/*
 * Host dataspaces over memory file descriptors.
 */
#include "host/memory/dataspace_object.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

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
	if (_fd >= 0)
		::close(_fd);
}

Dataspace_capability alloc_dataspace(std::size_t size, char const *name)
{
	if (size > ~std::size_t(0) - (page_size - 1))
		throw Out_of_ram();
	std::size_t const rounded = (size + page_size - 1) & ~(page_size - 1);

	int fd = above_descriptor_floor(::memfd_create(name ? name : "orvane-ds", MFD_CLOEXEC));
	if (fd < 0)
		throw Out_of_ram();

	/* the file is sparse: its pages come into being on first touch */
	if (::ftruncate(fd, off_t(rounded)) != 0) {
		::close(fd);
		throw Out_of_ram();
	}

	std::shared_ptr<Dataspace_object> object;
	try {
		object = std::make_shared<Dataspace_object>(fd, rounded);
	} catch (...) {
		::close(fd);
		throw Out_of_ram();
	}
	return Dataspace_capability(Native_capability(std::move(object)));
}

Dataspace_object *dataspace_object(Native_capability const &cap)
{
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

} // namespace Orvane
