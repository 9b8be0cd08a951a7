// Address space set aside so that when an allocation fails there is room to
// throw, name what failed and go on: without it the exception itself cannot
// be allocated and the process aborts.
//
//   InstallAllocationReserve("portico-check");   // once, in main
//   AcquireAllocationReserve();                  // before each file
#pragma once

#include <string_view>

namespace common {

/// Makes the reserve the new handler's and sets it aside; `program` names
/// the process in the last message, and must outlive it.
void InstallAllocationReserve(std::string_view program);

/// Sets the reserve aside again if a failure used it up.
void AcquireAllocationReserve();

}  // namespace common
