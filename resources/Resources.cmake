# The program's data files (every file directly in resources/ but this one):
# copied to share/sivlo beside the build's executable, so that the program and
# the tests find them, and installed in the prefix's share/sivlo.
file(GLOB SIVLO_RESOURCE_FILES LIST_DIRECTORIES false CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/resources/*")
list(FILTER SIVLO_RESOURCE_FILES EXCLUDE REGEX "\\.(cmake|md)$")

set(SIVLO_RESOURCE_OUTPUTS)
foreach(resource IN LISTS SIVLO_RESOURCE_FILES)
    get_filename_component(resource_name "${resource}" NAME)
    set(resource_output "${CMAKE_BINARY_DIR}/share/sivlo/${resource_name}")
    add_custom_command(OUTPUT "${resource_output}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${resource}" "${resource_output}"
        DEPENDS "${resource}" VERBATIM)
    list(APPEND SIVLO_RESOURCE_OUTPUTS "${resource_output}")
endforeach()
add_custom_target(sivlo_resources ALL DEPENDS ${SIVLO_RESOURCE_OUTPUTS})
add_dependencies(sivlo_ui sivlo_resources)
install(FILES ${SIVLO_RESOURCE_FILES} DESTINATION share/sivlo)
