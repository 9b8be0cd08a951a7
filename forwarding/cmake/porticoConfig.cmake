# find_package(portico): the imported target portico::portico links
# libportico.so in place of the CUDA runtime and driver libraries. The
# runtime library libhalyard.so that it needs must be where the linker and
# the dynamic linker find it.
include("${CMAKE_CURRENT_LIST_DIR}/porticoTargets.cmake")
