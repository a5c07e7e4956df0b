# The installed size in KiB, for "Apps & features": cmake -DSTAGE= -DOUT= -P
file(GLOB files ${STAGE}/*)
set(total 0)
foreach(f IN LISTS files)
  file(SIZE ${f} size)
  math(EXPR total "${total} + ${size}")
endforeach()
math(EXPR kib "(${total} + 1023) / 1024")
file(WRITE ${OUT} "!define SIZE_KB ${kib}\n")
