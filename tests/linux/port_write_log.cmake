# add_port_write_log(FOLDER): the tests' preloaded logger of the program's
# calls on the port (port_write_log.cpp, which morvante.write_log's
# WriteLog loads), as FOLDER/port_write_log.so: in this machine's tree beside the
# Linux tests, and in each ARM tree beside the command it is loaded into
# under QEMU.
function(add_port_write_log folder)
    add_library(port_write_log MODULE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/port_write_log.cpp)
    set_target_properties(port_write_log PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${folder})
    morvante_warnings(port_write_log)
    target_link_libraries(port_write_log PRIVATE ${CMAKE_DL_LIBS})
endfunction()
