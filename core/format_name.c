/*
 * Names of pixel format codes: the code's four characters without trailing
 * spaces, with "_BE" for big-endian codes.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdlib.h>
#include <string.h>

#include "zil_formats.h"

char *zilGetFormatName(uint32_t format)
{
	const char *suffix = format & ZIL_FORMAT_BIG_ENDIAN ? "_BE" : "";
	char code[5];
	char *name;

	format &= ~ZIL_FORMAT_BIG_ENDIAN;
	if (format == 0)
		return strdup("INVALID");
	for (int i = 0; i < 4; i++)
		code[i] = (char)(format >> (8 * i));
	code[4] = '\0';
	/* The first character always stays. */
	for (int i = 3; i > 0 && code[i] == ' '; i--)
		code[i] = '\0';
	name = malloc(strlen(code) + strlen(suffix) + 1);
	if (!name)
		return NULL;
	strcpy(name, code);
	strcat(name, suffix);
	return name;
}
