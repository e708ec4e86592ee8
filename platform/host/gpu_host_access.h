/*
 * The host session behind a Gpu::Connection, for the host platform's own
 * use (the plugin and the test API).
 */
#ifndef ORVANE_HOST_GPU_HOST_ACCESS_H
#define ORVANE_HOST_GPU_HOST_ACCESS_H

#include <memory>

#include "platform/gpu_session.h"
#include "platform/host/gpu_host_session.h"

namespace Gpu
{

struct Host_access {
	static std::shared_ptr<Host_session> session(Connection const &connection)
	{
		return connection._session;
	}
};

} // namespace Gpu

#endif
