// What the frames of a tag tell of its product: ATQA and SAK, a GET_VERSION
// answer, ATS historical bytes, an ISO15693 UID, a FeliCa PMm. All tables.
#pragma once

#include <cstdint>
#include <string>

#include "rf/DecodeSupport.h"

namespace rf::tags {

// The product family an ATQA and SAK point to (NXP's published table);
// nullptr when they point to none.
const char* TypeFromAtqaSak(std::uint16_t atqa, std::uint8_t sak);

// The product a GET_VERSION answer (8 bytes) names, with its maker:
// "NXP NTAG215"; "" for an answer no row has and no family fits.
std::string TypeFromVersion(const Bytes& version);

// The product ATS historical bytes point to; nullptr for most, which name none.
const char* TypeFromHistorical(const Bytes& historical);

// The IC an ISO15693 UID (8 bytes as sent, low byte first) names, with its
// maker: "NXP ICODE SLIX"; the maker alone, or "", when no row knows the IC.
std::string Iso15693Type(const Bytes& wireUid);

// The IC a FeliCa PMm names (its second byte); nullptr for codes outside the table.
const char* FelicaIcType(std::uint8_t icCode);

} // namespace rf::tags
