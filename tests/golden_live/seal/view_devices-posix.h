#pragma once

// POSIX only: the devices and runtime folders of a view (Linux), for the
// child that makes it (see sealed_view-posix.cc). A read-only mount does not
// stop writes to device nodes, FIFOs or Unix sockets, so a view offers none
// of the host's but those a program without a terminal needs: everything
// else is mounted without devices, /dev is a read-only folder of the view's
// own, and /run (with /var/run, where it is a folder of its own) is empty
// unless a shadowed folder lies in it.
#include "seal/mount_api-posix.h"

#ifdef GOLDEN_LIVE_CAN_SEAL

namespace golden_live {

/// The device nodes a view's /dev holds, by name.
inline constexpr const char* kViewDevices[] = {"null", "zero", "full", "random", "urandom"};
inline constexpr int kViewDeviceCount = sizeof kViewDevices / sizeof kViewDevices[0];

/// Takes the host's nodes of `kViewDevices`, detached, before the view's
/// mounts lose their devices: the failed step, or null.
CHILD_SIDE const char* take_view_devices(int (&nodes)[kViewDeviceCount]);

/// Mounts the view's own /dev, with `nodes` and the links a program expects
/// there, and, with `empty_run`, the empty runtime folders: the failed
/// step, or null.
CHILD_SIDE const char* mount_view_devices_and_run(const int (&nodes)[kViewDeviceCount],
                                                  bool empty_run);

}  // namespace golden_live

#endif
