telvoro_add_fuzz(qfile_readline_fuzz SOURCES ${CMAKE_SOURCE_DIR}/src/util/qfile.cpp ${CMAKE_SOURCE_DIR}/src/util/text_decoding.cpp)
