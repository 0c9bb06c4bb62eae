# Each layout folder becomes one static library of all the .cpp files below it.
# The folders form layers (SUBLAYER_LIBRARY_FOLDERS, lowest first): a library
# links the one below it and sees only the headers of its own folder and of the
# folders below, through an include tree of links made for it in the build
# folder. An include that goes up the order therefore fails to compile, and
# tools/check_layers.sh says the same for every file, tests and tools included.
# A folder without sources yet becomes an interface library, so that the chain
# stays the same as folders fill up.
set(SUBLAYER_SYSTEM_LIBRARIES
    ole32 oleaut32 uuid gdi32 user32 shlwapi shell32 advapi32 winmm strmiids
    version msimg32 ntdll d3d9 dxguid mfuuid)

# Makes build/layers/<folder>/ holding links to <folder> and every folder
# below it, and sets the variable named by out_var to that directory.
function(sublayer_layer_view folder out_var)
  set(view ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${view})
  foreach(below ${SUBLAYER_LIBRARY_FOLDERS})
    if(NOT EXISTS ${view}/${below})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${below} ${view}/${below} SYMBOLIC)
    endif()
    if(below STREQUAL folder)
      break()
    endif()
  endforeach()
  set(${out_var} ${view} PARENT_SCOPE)
endfunction()

function(sublayer_library folder below)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  set(target sl_${folder})
  sublayer_layer_view(${folder} view)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PRIVATE ${view})
    if(below)
      target_link_libraries(${target} PUBLIC sl_${below})
    else()
      target_link_libraries(${target} PUBLIC ${SUBLAYER_SYSTEM_LIBRARIES})
    endif()
  else()
    add_library(${target} INTERFACE)
    if(below)
      target_link_libraries(${target} INTERFACE sl_${below})
    endif()
  endif()
endfunction()

# The whole chain, for the DLL, the tests, the tools and the benchmarks, which
# sit above every layer and see the whole source tree.
function(sublayer_libraries)
  set(below "")
  foreach(folder ${SUBLAYER_LIBRARY_FOLDERS})
    sublayer_library(${folder} "${below}")
    set(below ${folder})
  endforeach()
  add_library(sublayer_all INTERFACE)
  target_include_directories(sublayer_all INTERFACE ${CMAKE_SOURCE_DIR})
  target_link_libraries(sublayer_all INTERFACE sl_${below} ${SUBLAYER_SYSTEM_LIBRARIES})
endfunction()
