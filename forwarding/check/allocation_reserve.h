// Address space set aside so that when an allocation fails there is room to
// throw, name the file and go on: without it the exception itself cannot be
// allocated and the process aborts.
//
//   std::set_new_handler(OnAllocationFailure);   // once, in main
//   AcquireAllocationReserve();                  // before each file
#pragma once

namespace portico_check {

/// Sets the reserve aside again if a failure used it up.
void AcquireAllocationReserve();

/// The new handler: gives the reserve back and throws std::bad_alloc; with
/// no reserve left, says so on standard error and ends the process (status 2).
void OnAllocationFailure();

}  // namespace portico_check
