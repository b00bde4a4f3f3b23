# Writes a text file as Windows tools read it without being told its encoding: UTF-8 behind a byte
# order mark (which Notepad and Windows PowerShell take as the sign of UTF-8, where they would
# otherwise read the system's code page), every line ending in CR LF.
#
#   cmake -DINPUT=FILE -DOUTPUT=FILE [-DVERSION=V] -P windows-text.cmake
#
# With VERSION, every @PROJECT_VERSION@ in the text becomes V.
foreach(variable INPUT OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "windows-text.cmake needs -D${variable}=FILE")
  endif()
endforeach()

file(READ "${INPUT}" text)
if(DEFINED VERSION)
  string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE "${OUTPUT}" "${byte_order_mark}${text}")
