/* The server info record that the caller installs (null until then). */
#include "server_info.h"

static zilServerInfoPtr server_info;

void zilSetServerInfo(zilServerInfoPtr info)
{
	server_info = info;
}

zilServerInfoPtr zil_server_info(void)
{
	return server_info;
}
