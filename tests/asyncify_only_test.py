#!/usr/bin/python3
"""The browser link's list of functions Asyncify instruments
(platform/web/asyncify_only.py), on a small module as wasm-dis writes it."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'platform', 'web'))
import asyncify_only  # noqa: E402

# wait: the import that suspends. Through the table: $sg::Wait (i32 -> none),
# $sg::Pure and $lib_cb (i32 i32 -> i32).
MODULE = r"""(module
 (type $i32_=>_none (func (param i32)))
 (type $i32_i32_=>_i32 (func (param i32 i32) (result i32)))
 (type $i32_i32_=>_none (func (param i32 i32)))
 (import "a" "b" (func $wait (param i32)))
 (import "a" "c" (func $invoke_vi (param i32 i32)))
 (import "a" "d" (func $invoke_iii (param i32 i32 i32) (result i32)))
 (table $0 4 4 funcref)
 (elem (i32.const 1) $sg::Wait\28int\29 $sg::Pure\28int\2c\20int\29 $lib_cb)
 (export "main" (func $main))
 (func $sg::Wait\28int\29 (param $0 i32)
  (call $wait (local.get $0))
 )
 (func $sg::Pure\28int\2c\20int\29 (param $0 i32) (param $1 i32) (result i32)
  (i32.add (local.get $0) (local.get $1))
 )
 (func $lib_cb (param $0 i32) (param $1 i32) (result i32)
  (local.get $0)
 )
 (func $sg::ByInvoke\28\29 (param $0 i32)
  (call $invoke_vi
   (i32.const 1)
   (local.get $0)
  )
 )
 (func $sg::InvokesPure\28\29 (param $0 i32) (result i32)
  (call $invoke_iii
   (i32.const 2)
   (local.get $0)
   (local.get $0)
  )
 )
 (func $sg::InvokesLoaded\28\29 (param $0 i32)
  (call $invoke_vi
   (i32.load (local.get $0))
   (local.get $0)
  )
 )
 (func $sg::Host::Virtual\28\29 (param $0 i32)
  (call_indirect (type $i32_=>_none)
   (local.get $0)
   (i32.load (local.get $0))
  )
 )
 (func $sg::OtherSignature\28\29 (param $0 i32) (result i32)
  (call_indirect (type $i32_i32_=>_i32)
   (local.get $0)
   (local.get $0)
   (i32.load (local.get $0))
  )
 )
 (func $library_sort (param $0 i32)
  (call_indirect (type $i32_=>_none)
   (local.get $0)
   (i32.load (local.get $0))
  )
 )
 (func $fsync_like (param $0 i32)
  (call $sg::Wait\28int\29 (local.get $0))
 )
 (func $dynCall_vi (param $0 i32) (param $1 i32)
  (call_indirect (type $i32_=>_none)
   (local.get $1)
   (local.get $0)
  )
 )
 (func $dynCall_iii (param $0 i32) (param $1 i32) (param $2 i32) (result i32)
  (call_indirect (type $i32_i32_=>_i32)
   (local.get $1)
   (local.get $2)
   (local.get $0)
  )
 )
 (func $main (result i32)
  (call $sg::Host::Virtual\28\29 (i32.const 0))
  (i32.const 0)
 )
)
"""


class MaySuspend(unittest.TestCase):
    def listed(self, module=MODULE, suspending=('wait',)):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, 'm.wat')
            with open(path, 'w') as f:
                f.write(module)
            return set(asyncify_only.may_suspend(path, set(suspending)))

    def test_follows_direct_calls_invokes_and_pointers_of_the_waits_signature(self):
        expected = {'sg::Wait(int)', 'sg::ByInvoke()', 'sg::InvokesLoaded()', 'sg::Host::Virtual()', 'main',
                    'fsync_like', 'dynCall_vi'}
        self.assertEqual(self.listed(), expected)
        # Debian 13's Binaryen names the table's segment.
        self.assertEqual(self.listed(MODULE.replace('(elem (i32.const 1) ', '(elem $0 (i32.const 1) ')), expected)
        # An invoke_* wrapper defined after its callers, as Debian 13's emscripten lays out a checked build.
        wrapped = MODULE.replace('(call $invoke_vi', '(call $legalfunc$invoke_vi').replace(
            ' (func $main', ' (func $legalfunc$invoke_vi (param $0 i32) (param $1 i32)\n  (call $invoke_vi (local.get $0) (local.get $1))\n )\n (func $main')
        self.assertEqual(self.listed(wrapped), expected | {'legalfunc$invoke_vi'})

    def test_a_call_through_a_pointer_in_library_code_is_not_followed(self):
        self.assertNotIn('library_sort', self.listed())

    def test_nothing_waits_without_the_import(self):
        self.assertEqual(self.listed(MODULE.replace('(call $wait (local.get $0))', '(nop)')), set())

    def test_an_import_missing_from_the_module_stops_the_link(self):
        with self.assertRaises(SystemExit):
            self.listed(suspending=('wait', 'gone'))

    def test_a_table_laid_out_otherwise_stops_the_link(self):
        with self.assertRaises(SystemExit):
            self.listed(MODULE.replace('(elem (i32.const 1) ', '(elem (global.get $base) '))


if __name__ == '__main__':
    unittest.main()
