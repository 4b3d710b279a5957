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

# Made by the build from our own sources: the licence document from COPYING
# (so the viewer shows exactly the licence the repository ships) and the drop
# window's sound, synthesised.
add_executable(make_license_rtf ${PROJECT_SOURCE_DIR}/resources/tools/MakeLicenseRtf.cpp)
add_executable(make_washing_wav ${PROJECT_SOURCE_DIR}/resources/tools/MakeWashingWav.cpp)
set(SIVLO_LICENSE_RTF "${CMAKE_BINARY_DIR}/share/sivlo/License Agreement.rtf")
set(SIVLO_WASHING_WAV "${CMAKE_BINARY_DIR}/share/sivlo/washing.wav")
add_custom_command(OUTPUT "${SIVLO_LICENSE_RTF}"
    COMMAND make_license_rtf "${PROJECT_SOURCE_DIR}/COPYING" "${SIVLO_LICENSE_RTF}"
    DEPENDS make_license_rtf "${PROJECT_SOURCE_DIR}/COPYING" VERBATIM)
add_custom_command(OUTPUT "${SIVLO_WASHING_WAV}"
    COMMAND make_washing_wav "${SIVLO_WASHING_WAV}"
    DEPENDS make_washing_wav VERBATIM)
add_custom_target(sivlo_made_resources ALL DEPENDS "${SIVLO_LICENSE_RTF}" "${SIVLO_WASHING_WAV}")
add_dependencies(sivlo_ui sivlo_made_resources)
install(FILES "${SIVLO_LICENSE_RTF}" "${SIVLO_WASHING_WAV}" DESTINATION share/sivlo)
