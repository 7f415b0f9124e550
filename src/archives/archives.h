#pragma once
// The archives library: BIG archives, their free-space list, the archive set, the FAT index
// and the machine-code modules that compute its file-name hash.
