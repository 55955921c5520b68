// The further rule that file names keep to on Windows.  It is plain text
// work, built and tested on every host; the export applies it only where
// the platform says that names must keep to it.
#pragma once

#include <string>

// A file base name made fit for Windows: each of < > : " | ? *, each
// byte from 0x01 to 0x1F and each byte that is not part of well-formed
// UTF-8 becomes an underscore, and a name that Windows takes for a device
// (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, COM and LPT with a
// superscript 1, 2 or 3, CONIN$, CONOUT$, in any case, alone or before a
// dot) gets a leading underscore.  Any other name comes back as it was.
std::string windows_safe_base_name(std::string base);
