/*
 * The host platform's status: it runs once its settings are read, every
 * one of them (a value that cannot be read was logged when they were
 * read: -EINVAL), and once its VFS root is checked and kept (a refused
 * root was logged with its reason: -EACCES; another errno when the root
 * cannot be made).
 */
#include "orvane/platform_status.h"

#include <cerrno>

#include "host/base/settings.h"
#include "host/vfs/vfs_root.h"

int Orvane::platform_status() noexcept
{
	int const saved = errno;
	int status = 0;
	try {
		if (!Host::Settings::problems().empty())
			status = -EINVAL;
		else if (!Host::Vfs::root())
			status = errno ? -errno : -EACCES;
	} catch (...) {
		status = -ENOMEM; /* no memory to read the settings or check the root */
	}
	errno = saved;
	return status;
}
