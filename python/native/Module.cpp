// zelencrypt._native: the package's compiled half, over the C interface (zelencrypt.h). The
// shared helpers live here; each family's functions and types are in a file of its own.
#include "Support.h"

#include <climits>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zelpy {

// One set of classes for the whole process, built on the first call. Init fills it, and Raise
// reads it.
ErrorClasses& Errors() {
  static ErrorClasses classes;
  return classes;
}

// Always returns nullptr, so a caller can raise and leave in one return statement. Until _init has
// supplied the package's class, ValueError stands in for it.
PyObject* Raise(int code, const char* function, const char* message) {
  PyObject* error = Errors().error ? Errors().error : PyExc_ValueError;
  // The format's units become separate positional arguments: (code, function, message), or just
  // (code, function) when there is no message. The exception class has to accept both forms.
  PyObject* instance = message ? PyObject_CallFunction(error, "iss", code, function, message)
                               : PyObject_CallFunction(error, "is", code, function);
  // If building the instance fails, the exception from that failure is already set and is left to
  // propagate.
  if (instance) {
    PyErr_SetObject(error, instance);
    Py_DECREF(instance);
  }
  return nullptr;
}

PyObject* RefuseEmpty(const char* function, const std::string& what) {
  // The joined string is a temporary that lives until the end of this full expression, so its
  // c_str() stays valid throughout the Raise call.
  return Raise(RESULT_INVALID_PARAM, function, ("empty input: " + what).c_str());
}

bool IntIn(PyObject* object, long long low, long long high, const char* what, long long& value) {
  // bool is a subclass of int in Python, so without the first test True would pass as 1.
  if (PyBool_Check(object) || !PyLong_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s must be an int, not %.100s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  int overflow = 0;
  value = PyLong_AsLongLongAndOverflow(object, &overflow);
  if (value == -1 && PyErr_Occurred()) return false;
  // The overflow flag is needed besides the bounds. For 2**70 the conversion yields -1 and sets no
  // exception, and -1 lies inside the INT_MIN to INT_MAX range that ResultText asks for.
  if (overflow != 0 || value < low || value > high) {
    PyErr_Format(PyExc_ValueError, "%s must be %lld to %lld, not %R", what, low, high, object);
    return false;
  }
  return true;
}

bool SizeArgument(PyObject* object, const char* what, std::size_t& value) {
  if (PyBool_Check(object) || !PyLong_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s must be an int, not %.100s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  const unsigned long long v = PyLong_AsUnsignedLongLong(object);
  // All ones is also the valid result for 2**64 - 1, so only a pending exception tells a failure
  // from that value.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    // Negative or above 64 bits: either way a ValueError that says the range.
    PyErr_Clear();
    PyErr_Format(PyExc_ValueError, "%s must be 0 to %zu, not %R", what, SIZE_MAX, object);
    return false;
  }
  // Can be true only where size_t is narrower than 64 bits. There it stops the cast below from
  // cutting off high bits.
  if (v > SIZE_MAX) {
    PyErr_Format(PyExc_ValueError, "%s must be 0 to %zu, not %R", what, SIZE_MAX, object);
    return false;
  }
  value = static_cast<std::size_t>(v);
  return true;
}

bool Key::Read(PyObject* object, std::size_t size, const char* family) {
  // None means that no key was passed: this succeeds without setting given_.
  if (object == Py_None) return true;
  if (PyUnicode_Check(object)) {
    PyErr_Format(PyExc_TypeError, "a %s key must be a bytes-like object, not str", family);
    return false;
  }
  if (!input_.Read(object)) return false;
  // Set before the length check, so a key of the wrong size leaves given_ true. The return value
  // is what tells a caller to stop.
  given_ = true;
  if (input_.size() != size) {
    PyErr_Format(PyExc_ValueError, "%s takes a key of %zu bytes, not %zu", family, size, input_.size());
    return false;
  }
  return true;
}

// Takes over `output`, which must be memory that zel_free can release. The bytes object gets a
// copy, and the buffer is freed even when creating that object fails.
PyObject* TakeBytes(unsigned char* output, std::size_t length) {
  PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(output), static_cast<Py_ssize_t>(length));
  zel_free(output);
  return bytes;
}

}  // namespace zelpy

namespace {

PyObject* Version(PyObject*, PyObject*) { return PyUnicode_FromString(zel_version()); }

PyObject* ResultText(PyObject*, PyObject* arg) {
  long long code = 0;
  // The bounds are those of int, which makes the narrowing casts below lossless.
  if (!zelpy::IntIn(arg, INT_MIN, INT_MAX, "code", code)) return nullptr;
  return PyUnicode_DecodeUTF8(zel_result_text(static_cast<int>(code)),
                              static_cast<Py_ssize_t>(std::strlen(zel_result_text(static_cast<int>(code)))), "replace");
}

// The file the library was loaded from, found from one of its functions.
PyObject* LibraryPath(PyObject*, PyObject*) {
  const void* function = reinterpret_cast<const void*>(&zel_version);
#ifdef _WIN32
  HMODULE module = nullptr;
  wchar_t path[MAX_PATH];
  // With FROM_ADDRESS the second argument is an address inside the module rather than a name,
  // hence the odd cast. UNCHANGED_REFCOUNT means that the handle needs no FreeLibrary.
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(function), &module) &&
      GetModuleFileNameW(module, path, MAX_PATH) != 0) {
    return PyUnicode_FromWideChar(path, -1);
  }
#else
  Dl_info info;
  // Decoding with the filesystem encoding, not strict UTF-8, lets a path with unusual bytes still
  // become a str.
  if (dladdr(function, &info) != 0 && info.dli_fname != nullptr) return PyUnicode_DecodeFSDefault(info.dli_fname);
#endif
  // A failed lookup gives None rather than an exception.
  Py_RETURN_NONE;
}

// _init(Error, AlreadyFinalized): the exception classes the package defines.
PyObject* Init(PyObject*, PyObject* args) {
  PyObject* error = nullptr;
  PyObject* finalized = nullptr;
  if (!PyArg_ParseTuple(args, "OO", &error, &finalized)) return nullptr;
  // "OO" yields borrowed references, so each class needs its own before being stored beyond this
  // call.
  Py_INCREF(error);
  Py_INCREF(finalized);
  // Py_XSETREF stores the new pointer before dropping the old one and accepts an old null, so
  // _init may be called again to replace the classes.
  Py_XSETREF(zelpy::Errors().error, error);
  Py_XSETREF(zelpy::Errors().alreadyFinalized, finalized);
  Py_RETURN_NONE;
}

PyMethodDef kMethods[] = {
    {"version", Version, METH_NOARGS, "The library's version, \"major.minor.patch\"."},
    {"result_text", ResultText, METH_O, "The library's English sentence for a result code."},
    {"library_path", LibraryPath, METH_NOARGS, "The path of the loaded ZelEncrypt library."},
    {"_init", Init, METH_VARARGS, "Hands the package's exception classes to the module."},
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 says that the module keeps its state in globals, here the error classes and type
// pointers, and so doesn't support sub-interpreters.
PyModuleDef kModule = {PyModuleDef_HEAD_INIT,
                       "zelencrypt._native",
                       "ZelEncrypt's C interface for the zelencrypt package; use the package.",
                       -1,
                       kMethods,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__native() {
  PyObject* module = PyModule_Create(&kModule);
  if (!module) return nullptr;
  // A false result from any family abandons the import: the half-filled module is released, and
  // nullptr tells Python to raise the pending exception.
  if (!zelpy::AddDigests(module) || !zelpy::AddCiphers(module) || !zelpy::AddBase64(module) || !zelpy::AddRsa(module)) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
