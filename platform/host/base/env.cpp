/*
 * The process's environment on the host.
 */
#include "host/base/env.h"

#include "host/memory/dataspace_object.h"
#include "host/memory/local_region_map.h"

namespace Orvane::Host
{

namespace
{

/* RAM dataspaces as memory files; their memory goes when the last
 * capability of a dataspace does. */
class Ram_allocator_impl : public Ram_allocator
{
public:
	Dataspace_capability alloc(std::size_t size) override
	{
		return alloc_dataspace(size, "orvane-ram");
	}

	void free(Dataspace_capability const &) override {}
};

class Env_impl : public Env
{
	Ram_allocator_impl _ram{};
	Local_region_map _rm{};

public:
	Ram_allocator &ram() override { return _ram; }
	Region_map &rm() override { return _rm; }
};

} // namespace

Env &env()
{
	/* never destroyed: attachments stay valid up to the very end */
	static Env_impl *instance = new Env_impl;
	return *instance;
}

} // namespace Orvane::Host
