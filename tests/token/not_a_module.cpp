// A shared library that is no PKCS#11 module: it has no C_GetFunctionList.
extern "C" __attribute__((visibility("default"))) int sealwright_not_a_module() { return 0; }
