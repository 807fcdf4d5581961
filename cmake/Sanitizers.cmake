# SPDX-License-Identifier: BSD-2-Clause
# D3D9CORE_SANITIZE: empty, "address,undefined" or "thread". Any report fails the run.
set(D3D9CORE_SANITIZE "" CACHE STRING "Sanitizers to build with")
if(D3D9CORE_SANITIZE)
  set(_san_flags -fsanitize=${D3D9CORE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
endif()
