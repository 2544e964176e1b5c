// What every function of zelencrypt._native shares: reading arguments (buffers in place,
// integers checked against their C types), raising the package's errors, and running the
// library with the GIL released.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <pythread.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <zelencrypt/zelencrypt.h>

namespace zelpy {

// Calls on fewer bytes than this keep the GIL: releasing it costs more than the work.
inline constexpr Py_ssize_t kReleaseGilFrom = 2048;

// The package's exception classes, handed over by zelencrypt/__init__.py at import.
struct ErrorClasses {
  PyObject* error = nullptr;             // zelencrypt.Error(code, function, message=None)
  PyObject* alreadyFinalized = nullptr;  // zelencrypt.AlreadyFinalized
};
ErrorClasses& Errors();

// Raises zelencrypt.Error for `code` from `function`; `message` replaces the library's
// sentence when given. Returns null, for `return Raise(...)`.
PyObject* Raise(int code, const char* function, const char* message = nullptr);

// Refuses an empty input: "empty input: " and `what`.
PyObject* RefuseEmpty(const char* function, const std::string& what);

// Raises for a result other than RESULT_OK and returns false; true for RESULT_OK.
inline bool Check(int code, const char* function) {
  if (code == RESULT_OK) return true;
  Raise(code, function);
  return false;
}

// A bytes-like argument read in place (PyBUF_SIMPLE: C-contiguous, any item format), held
// until the call ends so the exporter cannot resize it meanwhile. A str, an int or a
// non-contiguous view is refused with the interpreter's own TypeError or BufferError.
class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    if (held_) PyBuffer_Release(&view_);
  }
  bool Read(PyObject* object) {
    held_ = PyObject_GetBuffer(object, &view_, PyBUF_SIMPLE) == 0;
    return held_;
  }
  // Writable, for update_into's destination.
  bool ReadWritable(PyObject* object) {
    held_ = PyObject_GetBuffer(object, &view_, PyBUF_WRITABLE) == 0;
    return held_;
  }
  [[nodiscard]] const void* data() const { return view_.buf; }
  [[nodiscard]] unsigned char* bytes() const { return static_cast<unsigned char*>(view_.buf); }
  [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(view_.len); }
  [[nodiscard]] bool Large() const { return view_.len >= kReleaseGilFrom; }

 private:
  Py_buffer view_{};
  bool held_ = false;
};

// Runs `work` (which must not touch Python objects) with the GIL released when `release`.
template <typename Work>
auto WithoutGil(bool release, Work&& work) -> decltype(work()) {
  if (!release) return work();
  PyThreadState* state = PyEval_SaveThread();
  auto result = work();
  PyEval_RestoreThread(state);
  return result;
}

// For METH_FASTCALL functions: exactly `expected` positional arguments, else a TypeError.
inline bool ArgCount(const char* function, Py_ssize_t given, Py_ssize_t expected) {
  if (given == expected) return true;
  PyErr_Format(PyExc_TypeError, "%s() takes %zd arguments (%zd given)", function, expected, given);
  return false;
}

// A METH_FASTCALL function as the PyMethodDef slot takes it.
template <PyObject* (*kFunction)(PyObject*, PyObject* const*, Py_ssize_t)>
PyCFunction Fast() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(kFunction));
}

// Integer arguments: a bool or a non-int is a TypeError, a value outside [low, high] a
// ValueError naming `what`. Each returns false with the exception set.
bool IntIn(PyObject* object, long long low, long long high, const char* what, long long& value);
bool SizeArgument(PyObject* object, const char* what, std::size_t& value);

// A key argument: None (the deployment's default key: `key` stays null) or exactly `size`
// bytes, else a TypeError or ValueError naming `family`.
class Key {
 public:
  bool Read(PyObject* object, std::size_t size, const char* family);
  [[nodiscard]] const unsigned char* get() const { return given_ ? input_.bytes() : nullptr; }

 private:
  Input input_;
  bool given_ = false;
};

// bytes of a library buffer, which goes back to zel_free whatever happens.
PyObject* TakeBytes(unsigned char* output, std::size_t length);

// A lock for an object whose calls may release the GIL (a hash or cipher context serves
// one thread at a time), made on the first large call as hashlib does: until then every
// call holds the GIL and needs none. Plain data: it lives in a Python object's memory,
// which the owner's dealloc gives back with Free().
struct ObjectLock {
  PyThread_type_lock lock;
  void Free() {
    if (lock) PyThread_free_lock(lock);
    lock = nullptr;
  }
  // Makes the lock before a call that will release the GIL; false with MemoryError set.
  bool Prepare(bool large) {
    if (large && !lock) {
      lock = PyThread_allocate_lock();
      if (!lock) {
        PyErr_NoMemory();
        return false;
      }
    }
    return true;
  }
};

// Holds an ObjectLock for a scope, waiting for it without the GIL.
class Locked {
 public:
  explicit Locked(const ObjectLock& l) : lock_(l.lock) {
    if (lock_ && !PyThread_acquire_lock(lock_, NOWAIT_LOCK)) {
      PyThreadState* state = PyEval_SaveThread();
      PyThread_acquire_lock(lock_, WAIT_LOCK);
      PyEval_RestoreThread(state);
    }
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  ~Locked() {
    if (lock_) PyThread_release_lock(lock_);
  }

 private:
  PyThread_type_lock lock_;
};

// Each family adds its functions and types to the module; false with an exception set.
bool AddDigests(PyObject* module);
bool AddCiphers(PyObject* module);
bool AddBase64(PyObject* module);
bool AddRsa(PyObject* module);

}  // namespace zelpy
