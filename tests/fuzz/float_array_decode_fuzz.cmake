telvoro_add_fuzz(float_array_decode_fuzz SOURCES ${CMAKE_SOURCE_DIR}/src/config/number_array_text.cpp)
