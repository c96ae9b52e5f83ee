// The machine's stable identity: the installation's MachineGuid, which stays when the computer
// is renamed and differs between machines of the same name.
#pragma once

#include <string>

// The text of HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Cryptography\MachineGuid as stored (UTF-8),
// read from the system's own view of the key also in a 32-bit process on a 64-bit system; ""
// when it cannot be read or is not a short printable text.
std::string ReadMachineId();
