#pragma once
// The names that freePath reserves, by creating an empty file, for saved files whose content is
// still being made (a PDF or Word export). Each reservation is settled by the route that made it;
// an orderly end of the process releases those still open, so no empty file is left behind.
#include <string>

namespace storage {

// Records `path` as reserved; freePath calls it for every file it creates.
void holdReservation(const std::string& path);
// The file is written: it is no longer a reservation.
void keepReservation(const std::string& path);
// Nothing will be written: the file goes when it is still empty, and the reservation is forgotten.
void releaseReservation(const std::string& path);
// Releases every reservation still open (the process is ending).
void releaseAllReservations();

}  // namespace storage
