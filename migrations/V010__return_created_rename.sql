-- V010: Rename 'Return Initiated' to 'Return Created' in cards and serial_instances
UPDATE cards SET shipment_status = 'Return Created' WHERE shipment_status = 'Return Initiated';
UPDATE serial_instances SET state = 'Return Created' WHERE state = 'Return Initiated';
