/*
 * The PCI configuration request of the PCI configuration device "/dev/pci":
 * a request record with one pattern that selects a bus address and one
 * result slot for the device found there.
 */
#ifndef ZIL_CORE_PCI_CONF_H
#define ZIL_CORE_PCI_CONF_H

#include <stdint.h>

#include "layout_check.h"
#include "zil_ioctl.h"

#define ZIL_PCI_CONF_DEVICE "/dev/pci"

/* Type letter 0x70, number 5, both directions, 48-byte record. */
#define ZIL_PCI_CONF_REQUEST 0xC0307005u

/* Match flags: domain, bus, device and function must match. */
#define ZIL_PCI_MATCH_ADDRESS 0xFu

/* Status of a request that failed. */
#define ZIL_PCI_CONF_ERROR 3u

struct zil_pci_match {
	uint32_t domain;
	uint8_t bus;
	uint8_t dev;
	uint8_t func;
	uint8_t _reserved0[41];
	uint32_t flags;
	uint8_t _reserved1[4];
};
ZIL_CHECK_SIZE(struct zil_pci_match, 56);
ZIL_CHECK_OFFSET(struct zil_pci_match, domain, 0);
ZIL_CHECK_OFFSET(struct zil_pci_match, bus, 4);
ZIL_CHECK_OFFSET(struct zil_pci_match, dev, 5);
ZIL_CHECK_OFFSET(struct zil_pci_match, func, 6);
ZIL_CHECK_OFFSET(struct zil_pci_match, flags, 48);

struct zil_pci_conf {
	uint8_t _reserved0[10];
	uint16_t subvendor;
	uint16_t subdevice;
	uint16_t vendor;
	uint16_t device;
	uint8_t _reserved1[3];
	uint8_t revision;
	uint8_t _reserved2[26];
};
ZIL_CHECK_SIZE(struct zil_pci_conf, 48);
ZIL_CHECK_OFFSET(struct zil_pci_conf, subvendor, 10);
ZIL_CHECK_OFFSET(struct zil_pci_conf, subdevice, 12);
ZIL_CHECK_OFFSET(struct zil_pci_conf, vendor, 14);
ZIL_CHECK_OFFSET(struct zil_pci_conf, device, 16);
ZIL_CHECK_OFFSET(struct zil_pci_conf, revision, 21);

struct zil_pci_conf_io {
	uint32_t pattern_buf_len;
	uint32_t num_patterns;
	struct zil_pci_match *patterns;
	uint32_t match_buf_len;
	uint32_t num_matches;
	struct zil_pci_conf *matches;
	uint32_t offset;
	uint32_t generation;
	uint32_t status;
	uint8_t _pad[4];
};
ZIL_CHECK_SIZE(struct zil_pci_conf_io, 48);
ZIL_CHECK_OFFSET(struct zil_pci_conf_io, pattern_buf_len, 0);
ZIL_CHECK_OFFSET(struct zil_pci_conf_io, num_patterns, 4);
ZIL_CHECK_OFFSET(struct zil_pci_conf_io, patterns, 8);
ZIL_CHECK_OFFSET(struct zil_pci_conf_io, match_buf_len, 16);
ZIL_CHECK_OFFSET(struct zil_pci_conf_io, num_matches, 20);
ZIL_CHECK_OFFSET(struct zil_pci_conf_io, matches, 24);
ZIL_CHECK_OFFSET(struct zil_pci_conf_io, offset, 32);
ZIL_CHECK_OFFSET(struct zil_pci_conf_io, generation, 36);
ZIL_CHECK_OFFSET(struct zil_pci_conf_io, status, 40);

#endif
