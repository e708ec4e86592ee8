/*
 * Orvane::Capability<T>: a counted reference to an object that a service
 * handed out (a dataspace, a VRAM allocation). Copies share the object; the
 * object lives while any copy does. A default-constructed capability is
 * invalid. Capabilities of different types may name the same object:
 * static_cap_cast<U>(cap) reinterprets one (a VRAM capability is also a
 * dataspace capability).
 */
#ifndef ORVANE_PLATFORM_CAPABILITY_H
#define ORVANE_PLATFORM_CAPABILITY_H

#include <memory>

namespace Orvane
{

/* What a capability refers to; defined by the platform. */
class Capability_object
{
public:
	virtual ~Capability_object() = default;
};

class Native_capability
{
	std::shared_ptr<Capability_object> _object{};

public:
	Native_capability() = default;
	explicit Native_capability(std::shared_ptr<Capability_object> object)
	    : _object(std::move(object))
	{
	}

	bool valid() const { return _object != nullptr; }
	Capability_object *object() const { return _object.get(); }
	std::shared_ptr<Capability_object> const &shared() const { return _object; }

	bool operator==(Native_capability const &other) const { return _object == other._object; }
};

template <typename T> class Capability : public Native_capability
{
public:
	Capability() = default;
	explicit Capability(Native_capability const &cap) : Native_capability(cap) {}
};

template <typename TO, typename FROM> Capability<TO> static_cap_cast(Capability<FROM> const &cap)
{
	return Capability<TO>(static_cast<Native_capability const &>(cap));
}

} // namespace Orvane

#endif
