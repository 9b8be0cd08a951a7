# find_package(portico): the imported target portico::portico links
# libportico.so in place of the CUDA runtime and driver libraries. It points
# the linker (-rpath-link) at the installed link stub of the runtime library
# libhalyard.so, so linking needs nothing else; at run time the real
# libhalyard.so must be where the dynamic linker finds it.
include("${CMAKE_CURRENT_LIST_DIR}/porticoTargets.cmake")
