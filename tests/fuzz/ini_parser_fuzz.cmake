telvoro_add_fuzz(ini_parser_fuzz SOURCES ${CMAKE_SOURCE_DIR}/src/platform/ini_file.cpp ${CMAKE_SOURCE_DIR}/src/util/text_decoding.cpp)
