# Each layout folder becomes one static library of all the .cpp files below it.
# A folder without sources yet becomes an interface library, so that the link
# group below stays the same as folders fill up.
function(sublayer_library folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  set(target sl_${folder})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
  endif()
endfunction()

# The folders call each other in both directions at the edges (a provider
# draws into pictures, a picture blends with the converters), so everything
# links them as one group.
set(SUBLAYER_SYSTEM_LIBRARIES
    ole32 oleaut32 uuid gdi32 user32 shlwapi shell32 advapi32 winmm strmiids
    version msimg32 ntdll)

function(sublayer_link_group)
  add_library(sublayer_all INTERFACE)
  set(real_libraries)
  foreach(folder ${SUBLAYER_LIBRARY_FOLDERS})
    get_target_property(kind sl_${folder} TYPE)
    if(kind STREQUAL "STATIC_LIBRARY")
      list(APPEND real_libraries $<TARGET_FILE:sl_${folder}>)
      add_dependencies(sublayer_all sl_${folder})
    endif()
  endforeach()
  target_include_directories(sublayer_all INTERFACE ${CMAKE_SOURCE_DIR})
  target_link_libraries(sublayer_all INTERFACE
      -Wl,--start-group ${real_libraries} -Wl,--end-group
      ${SUBLAYER_SYSTEM_LIBRARIES})
endfunction()
